// A job store provisioned from the shipped schema in its own temporary folder.
#pragma once

#include "jobs/store/data_module.h"

#include <string>

namespace tulmo::test {

class TempStore {
public:
    TempStore();
    ~TempStore();

    TDataModule1 store;
    const std::string &path() const { return m_path; }
    const std::string &dir() const { return m_dir; }

    // Runs SQL on the store's connection (fixtures).
    void exec(const std::string &sql) { store.UniConnection1.exec(sql); }
    // The first column of the first row, as an integer (-1 when there is no row).
    int64_t queryInt(const std::string &sql);

private:
    std::string m_dir;
    std::string m_path;
};

} // namespace tulmo::test
