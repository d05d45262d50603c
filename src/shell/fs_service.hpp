// "plugin:fs|…": reads and writes files the user picked in a dialog or dropped on the window during this run.
#pragma once

#include "shell/atomic_write.hpp"
#include "shell/fs_scope.hpp"
#include "shell/plugin.hpp"

namespace shell {

class FsService : public Plugin {
public:
    // The scope is the application-wide one that the dialogs and dropped files add to.
    explicit FsService(FsScope& scope, WriteOps ops = WriteOps::system()) : scope_(scope), ops_(std::move(ops)) {}
    std::string_view name() const override { return "fs"; }
    // read_text_file {path}, write_text_file {path, contents}, write_file {path, data: Base64}.
    bool handle(App& app, const std::string& command, CommandCall& call) override;

private:
    FsScope& scope_;
    WriteOps ops_;
};

}  // namespace shell
