// "plugin:opener|open_url": hands a URL to the system's handler when the opener's scope admits it.
#pragma once

#include <functional>
#include <vector>

#include "shell/glob.hpp"
#include "shell/plugin.hpp"

namespace shell {

// Launches the desktop's default handler for a URI (GIO).
Status launch_default_for_uri(const std::string& uri);

class OpenerService : public Plugin {
public:
    using Launcher = std::function<Status(const std::string& url)>;
    OpenerService(std::vector<Glob> allowed_urls, Launcher launch = launch_default_for_uri)
        : allowed_(std::move(allowed_urls)), launch_(std::move(launch)) {}
    std::string_view name() const override { return "opener"; }
    bool handle(App& app, const std::string& command, CommandCall& call) override;
    bool url_allowed(std::string_view url) const;

private:
    std::vector<Glob> allowed_;
    Launcher launch_;
};

}  // namespace shell
