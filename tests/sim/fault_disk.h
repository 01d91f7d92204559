// The disk under the job store: SQLite's own file system layer with a switch that makes writes
// fail as a full disk or a failing one does, for as long as the simulation says. Installed as the
// default file system layer of the process, so the store opens its real file through it unchanged.
#pragma once

namespace tulmo::sim {

enum class DiskFault { None, Full, IoError };

class FaultDisk {
public:
    // Installs the layer once per process; later calls only reset the fault.
    static void install();
    static void setFault(DiskFault fault);
    [[nodiscard]] static DiskFault fault();
    // Writes refused since the process started.
    [[nodiscard]] static unsigned long refusedWrites();
};

} // namespace tulmo::sim
