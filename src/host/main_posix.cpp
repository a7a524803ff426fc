/*
 * Hands the command line to the POSIX host and returns its result as the exit code.
 */
#include "run_host_posix.h"

int main(int argc, char** argv)
{
    return RunPosixHost(PosixCommandLineArguments(argc, argv));
}
