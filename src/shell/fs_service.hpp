// "plugin:fs|…": reads and writes files the user picked in a dialog, dropped on the window or handed over at
// launch during this run.
#pragma once

#include <mutex>

#include "shell/atomic_write.hpp"
#include "shell/fs_scope.hpp"
#include "shell/plugin.hpp"

namespace shell {

class FsService : public Plugin {
public:
    // The scope is the application-wide one that the dialogs and dropped files add to.
    explicit FsService(FsScope& scope, WriteOps ops = WriteOps::system()) : scope_(scope), ops_(std::move(ops)) {}
    std::string_view name() const override { return "fs"; }
    // read_file {path} (gives Base64), read_text_file {path}, write_text_file {path, contents}, write_file {path,
    // data: Base64}. Arguments and the scope are checked at once; the file is read or written on a runtime worker.
    bool handle(App& app, const std::string& command, CommandCall& call) override;

private:
    FsScope& scope_;
    WriteOps ops_;
    std::mutex write_mutex_;
};

}  // namespace shell
