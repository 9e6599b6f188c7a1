// qzComponent
