.pragma library

// Line icons of the provider set-up pages on a 24 x 24 grid.
var chevronLeft = "M15 18l-6-6 6-6"
var chevronRight = "M9 5l7 7-7 7"
var refresh = "M20 12a8 8 0 1 1-2.34-5.66 M20 4v5h-5"
var errorCircle = "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M12 7.5v5.5 M12 16.3v.2"
var check = "M5 12.5l4.5 4.5L19 7.5"
var checkCircle = "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M8 12.3l2.8 2.8L16.5 9.3"
var store = "M3.5 9.5L5 4h14l1.5 5.5 M3.5 9.5a2.8 2.8 0 0 0 5.6 0a2.9 2.9 0 0 0 5.8 0a2.8 2.8 0 0 0 5.6 0 M5 12v8.5h14V12 M10 20.5v-5h4v5"
var terminal = "M7 2.5h10a1.5 1.5 0 0 1 1.5 1.5v16a1.5 1.5 0 0 1-1.5 1.5H7A1.5 1.5 0 0 1 5.5 20V4A1.5 1.5 0 0 1 7 2.5z M8.5 5.5h7v4h-7z M8.5 13h.1 M12 13h.1 M15.5 13h.1 M8.5 16.5h.1 M12 16.5h.1 M15.5 16.5h.1"
var tag = "M3.5 12.5V4.5a1 1 0 0 1 1-1h8l8 8-9 9z M8 8h.1"
var pin = "M12 21s-6.5-6-6.5-11a6.5 6.5 0 0 1 13 0c0 5-6.5 11-6.5 11z M10 10a2 2 0 1 0 4 0a2 2 0 1 0 -4 0"
var clock = "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M12 7v5l3 2"
