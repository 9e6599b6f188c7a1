// qzHtmlAttribs
