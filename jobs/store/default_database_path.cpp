// Kept apart from the data module so code that opens a given path doesn't pull in the
// platform's executable lookup.
#include "jobs/store/data_module.h"
#include "platform/paths.h"

namespace tulmo {

std::string TDataModule1::defaultDatabasePath()
{
    return platform::ExecutableDirectory() + "TulmoSrv.db";
}

} // namespace tulmo
