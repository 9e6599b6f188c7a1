// qzHtmlNames
