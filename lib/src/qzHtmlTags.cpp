// qzHtmlTags
