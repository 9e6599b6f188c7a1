// qzHtmlParser
