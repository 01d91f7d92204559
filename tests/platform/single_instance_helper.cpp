// Helper process for the single-instance tests.
//   single_instance_helper try <name>            exit 0 when the lock was taken, 3 when refused
//   single_instance_helper hold <name> <ready>   take the lock, create <ready>, then wait to be killed
#include "platform/single_instance.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const bool acquired = tulmo::platform::AcquireSingleInstance(argv[2]);
    if (std::strcmp(argv[1], "try") == 0)
        return acquired ? 0 : 3;
    if (std::strcmp(argv[1], "hold") == 0 && argc == 4) {
        if (!acquired)
            return 3;
        if (!std::ofstream(argv[3]))
            return 4;
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    return 2;
}
