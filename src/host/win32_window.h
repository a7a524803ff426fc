#pragma once

#include <windows.h>

#include <string>

// A borderless pop-up window over the whole primary screen. It routes its window procedure to
// HandleMessage, follows DPI changes, keeps one child window filling its client area and focused,
// and gives its title bar the user's light or dark theme.
class Win32Window
{
public:
    Win32Window();
    // Uncounts the object, then destroys the native window.
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the hidden native window at the primary screen's size and returns OnCreated's
    // result; false when the window cannot be created.
    bool CreateFullScreen(const std::wstring& title);
    // Runs OnDestroyed and destroys the native window; the last object alive also unregisters
    // the window class.
    void DestroyNativeWindow();
    void ShowMaximized();
    // With true, destroying the window posts the quit message that ends the message loop.
    void SetQuitOnDestroy(bool quitOnDestroy);
    // Makes the child a child of this window, sized to the client area and focused.
    void AttachChildContent(HWND child);
    HWND GetHandle() const { return windowHandle; }
    RECT GetClientArea() const;

    // The window procedure of the window class.
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Runs once the native window exists.
    virtual bool OnCreated();
    // Runs when the native window goes.
    virtual void OnDestroyed();

private:
    static int activeWindowCount;

    bool quitOnDestroy = false;
    HWND windowHandle = nullptr;
    HWND childContent = nullptr;
};

// Gives the window's title bar the user's app theme ("AppsUseLightTheme").
void ApplySystemTheme(HWND window);
