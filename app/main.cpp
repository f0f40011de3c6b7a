// vyaudio: the PX40 sound card's desktop companion.
#include "app/shell/ProgramMain.h"

int main(int argc, char** argv)
{
    return vy::ProgramMain(argc, argv);
}
