// The library the test app needs beside it.
__declspec(dllexport) int helperAnswer()
{
    return 42;
}
