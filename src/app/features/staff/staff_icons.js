.pragma library

// Line icons of the staff screens on a 24 x 24 grid.
var arrowBack = "M20 12H5 M11 5l-7 7 7 7"
var gear = "M5 12a7 7 0 1 0 14 0a7 7 0 1 0 -14 0 M9 12a3 3 0 1 0 6 0a3 3 0 1 0 -6 0 M19 12h2.5 M16.95 16.95l1.77 1.77 M12 19v2.5 M7.05 16.95l-1.77 1.77 M5 12H2.5 M7.05 7.05L5.28 5.28 M12 5V2.5 M16.95 7.05l1.77-1.77"
var printer = "M7 9V3h10v6 M7 17H5a2 2 0 0 1-2-2v-4a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v4a2 2 0 0 1-2 2h-2 M7 14h10v7H7z"
var receiptLong = "M6 2.5h12v19l-2-1.5-2 1.5-2-1.5-2 1.5-2-1.5-2 1.5z M9 7h6 M9 10.5h6 M9 14h6 M9 17.5h3.5"
var flag = "M5 21V4 M5 4h11l-2 4 2 4H5"
var refresh = "M20 11a8 8 0 0 0-14.6-4.5 M4 4v3h3 M4 13a8 8 0 0 0 14.6 4.5 M20 20v-3h-3"
var box = "M3.5 7.5L12 3l8.5 4.5v9L12 21l-8.5-4.5z M3.5 7.5L12 12l8.5-4.5 M12 12v9"
var shoppingBag = "M5.5 7.5h13l1 13.5h-15z M9 10V6.5a3 3 0 0 1 6 0V10"
var wifi = "M2.5 9a14 14 0 0 1 19 0 M5.5 12.5a9.5 9.5 0 0 1 13 0 M8.5 16a5 5 0 0 1 7 0 M12 19.5v.5"
var exit = "M14 4h4.5A1.5 1.5 0 0 1 20 5.5v13a1.5 1.5 0 0 1-1.5 1.5H14 M9 8l-4 4 4 4 M5 12h10"
var creditCard = "M4.5 5h15A1.5 1.5 0 0 1 21 6.5v11a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5v-11A1.5 1.5 0 0 1 4.5 5z M3 10h18 M7 15h4"
var contactless = "M7 8.5a5 5 0 0 1 0 7 M10.5 6a8.5 8.5 0 0 1 0 12 M14 3.5a12 12 0 0 1 0 17"
var payment = "M4 7h14.5A1.5 1.5 0 0 1 20 8.5v10a1.5 1.5 0 0 1-1.5 1.5h-13A1.5 1.5 0 0 1 4 18.5V7z M4 7l11-3.5V7 M15.5 13.5h1"
var chevronRight = "M9 6l6 6-6 6"
var flask = "M9 3h6 M10 3v6l-5.5 9.5A1.5 1.5 0 0 0 5.8 21h12.4a1.5 1.5 0 0 0 1.3-2.5L14 9V3 M7.5 15h9"
var clock = "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M12 7v5l3 2"
var alertCircle = "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M12 7.5v5.5 M12 16.5v.5"
var checkCircle = "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M8 12.5l2.7 2.7L16 9.8"

// A card's symbol by its id.
function cardIcon(id) {
    switch (id) {
    case "printer": return printer
    case "orderLogs": return receiptLong
    case "reports": return flag
    case "updates": return refresh
    case "itemManagement": return box
    case "orders": return shoppingBag
    case "wifi": return wifi
    case "exit": return exit
    }
    return ""
}

function providerIcon(provider) {
    switch (provider) {
    case "dojo": return creditCard
    case "teya": return contactless
    }
    return payment
}
