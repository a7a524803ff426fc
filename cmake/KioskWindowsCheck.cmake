# Every source the Windows build compiles, for the check_windows test: scripts/check-windows
# compiles each with the mingw-w64 cross compiler on Linux. Files under src/app/ and src/engine/src/
# need Qt and are compiled against Qt's headers with the Windows platform defines; every other file
# against the engine's Qt-free headers only. A new Windows source is added here (the check fails on
# a *_win.cpp or win/ source that is missing from the list).
set(KIOSK_WINDOWS_CHECK_SOURCES
    src/engine/src/app_library.cpp
    src/engine/src/app_library_win.cpp
    src/engine/src/application.cpp
    src/engine/src/byte_stream.cpp
    src/engine/src/content_window_win.cpp
    src/engine/src/encodable_value.cpp
    src/engine/src/engine.cpp
    src/engine/src/engine_project.cpp
    src/engine/src/method_channel.cpp
    src/engine/src/method_result.cpp
    src/engine/src/plugin_registrar.cpp
    src/engine/src/program_file_win.cpp
    src/engine/src/queued_messenger.cpp
    src/engine/src/standard_codec.cpp
    src/engine/src/view.cpp
    src/engine/src/view_controller.cpp
    src/host/command_line_win.cpp
    src/host/console_win.cpp
    src/host/engine_window_win.cpp
    src/host/host_project.cpp
    src/host/main_win.cpp
    src/host/platform_plugins.cpp
    src/host/print_worker.cpp
    src/host/print_worker_win.cpp
    src/host/printer_plugin.cpp
    src/host/printer_system_win.cpp
    src/host/raw_printer.cpp
    src/host/trial_sync.cpp
    src/host/win32_window.cpp
    src/app/platform/win/autostart_win.cpp
    src/app/platform/win/data_protection_win.cpp
    src/app/platform/win/detached_process_win.cpp
    src/app/platform/win/device_info_win.cpp
    src/app/platform/win/display_orientation_win.cpp
    src/app/platform/win/display_wake_win.cpp
    src/app/platform/win/file_sync_win.cpp
    src/app/platform/win/host_version_win.cpp
    src/app/platform/win/machine_id_win.cpp
    src/app/platform/win/process_lock_win.cpp
    src/app/platform/win/system_settings_win.cpp
    src/app/platform/win/updater_launcher_win.cpp
    src/app/platform/win/well_known_folders_win.cpp
    src/updater/durable_files_win.cpp
    src/updater/folder_identity_win.cpp
    src/updater/install_journal.cpp
    src/updater/kiosk_start_main.cpp
    src/updater/package_archive.cpp
    src/updater/start_program.cpp
    src/updater/update_files.cpp
    src/updater/update_install.cpp
    src/updater/update_log.cpp
    src/updater/update_package.cpp
    src/updater/update_swap.cpp
    src/updater/updater_clock.cpp
    src/updater/updater_main.cpp
    src/updater/updater_process_win.cpp
)

# The check as a test; it reports "skipped" where the cross compiler is missing.
function(kiosk_add_windows_check)
    list(TRANSFORM KIOSK_WINDOWS_CHECK_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE sources)
    add_test(NAME check_windows
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-windows
            --build ${CMAKE_BINARY_DIR}
            --qt-include ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}
            ${sources})
    set_tests_properties(check_windows PROPERTIES LABELS windows TIMEOUT 600 SKIP_RETURN_CODE 77)
endfunction()
