#pragma once

// One kiosk per session folder: two kiosk processes on one folder (the autostart and a manual
// start) would each settle the journal of card payments and overwrite each other's. The first start
// holds the folder until its process ends, however it ends; a later start finds it held.
namespace session_folder_lock {

enum class Outcome {
    Held,           // this process has the folder
    HeldElsewhere,  // another kiosk runs on it: this one must not start
    Unavailable,    // the lock could not be taken (the folder refuses it); logged, the kiosk runs
};

// Takes the lock for the rest of the process.
Outcome take();

}  // namespace session_folder_lock
