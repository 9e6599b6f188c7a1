// qzHtmlTagInfo
