.pragma library

// Line icons of the checkout on a 24 x 24 grid.
var creditCard = "M3 6.5h18v11H3z M3 10h18 M6.5 14.5h4"
var contactless = "M8 8.5a5 5 0 0 1 0 7 M11.5 6a8.5 8.5 0 0 1 0 12 M15 3.5a12 12 0 0 1 0 17"
var wallet = "M4 7h14a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H4z M4 7l11-3v3 M16 13.5h.1"
var chevronRight = "M9 6l6 6-6 6"
var close = "M7 7l10 10 M17 7L7 17"
var errorCircle = "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M12 7.5v5.5 M12 16.3v.2"
