/*
 * Passes the arguments to runQoRm2 and returns its exit code.
 */
#include "app/startup.h"

int main(int argc, char **argv)
{
    return runQoRm2(argc, argv);
}
