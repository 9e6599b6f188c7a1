// qzHtmlEntities
