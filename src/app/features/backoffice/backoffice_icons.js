.pragma library

// Line icons of the back-office screens, on the 24 x 24 grid of PathIcon.
var calendar = "M5 5h14a1.5 1.5 0 0 1 1.5 1.5v12.5a1.5 1.5 0 0 1-1.5 1.5H5a1.5 1.5 0 0 1-1.5-1.5V6.5A1.5 1.5 0 0 1 5 5z M3.5 10h17 M8 3v4 M16 3v4"
var printer = "M7 9V3h10v6 M7 17H5a2 2 0 0 1-2-2v-4a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v4a2 2 0 0 1-2 2h-2 M7 14h10v7H7z"
var eye = "M2 12c2.5-4.5 6-7 10-7s7.5 2.5 10 7c-2.5 4.5-6 7-10 7s-7.5-2.5-10-7z M9 12a3 3 0 1 0 6 0a3 3 0 1 0 -6 0"
var chevronRight = "M9 6l6 6-6 6"
var chevronDown = "M6 9l6 6 6-6"
var refresh = "M20 11a8 8 0 1 0-2.3 5.7 M20 4v7h-7"
