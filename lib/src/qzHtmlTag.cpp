// qzHtmlTag
