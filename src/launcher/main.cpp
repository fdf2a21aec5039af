#include "AppMain.h"

int main(int argc, char **argv)
{
    return plocktornMain(argc, argv);
}
