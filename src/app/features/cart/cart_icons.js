.pragma library

// Line icons of the cart page on a 24 x 24 grid.
var cart = "M2.5 4h2.6l2.3 11h11l2.1-8.2H6.3 M9.3 20a1.3 1.3 0 1 0 .1 0 M17 20a1.3 1.3 0 1 0 .1 0"
var bin = "M4 7h16 M10 11v6 M14 11v6 M6 7l1 13h10l1-13 M9 7V4h6v3"
var plus = "M12 5v14 M5 12h14"
var minus = "M5 12h14"
var chevronDown = "M6 9l6 6 6-6"
var checkCircle = "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M8 12.5l3 3 5-6"
var cancelCircle = "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M9 9l6 6 M15 9l-6 6"
var removeCircle = "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M8 12h8"
var discount = "M3 12.5V4h8.5l9.5 9.5-8.5 8.5z M7.5 8.2a.7.7 0 1 0 .1 0"
