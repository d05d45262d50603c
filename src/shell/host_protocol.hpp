// The app page's protocol with the host: the commands the page calls and the events the host sends it, whose
// table the page holds (frontend/src/host/protocol.ts, where the payloads are written), mirrored once here.
// The preview's own protocol is preview_protocol.hpp.
#pragma once

#include <string_view>

namespace shell::host_protocol {

namespace command {
inline constexpr std::string_view finish_close = "finish_close";
inline constexpr std::string_view read_text_file_path = "read_text_file_path";
inline constexpr std::string_view take_pending_open_files = "take_pending_open_files";
inline constexpr std::string_view keep_unsaved_copy = "keep_unsaved_copy";
inline constexpr std::string_view read_unsaved_copy = "read_unsaved_copy";
inline constexpr std::string_view drop_unsaved_copy = "drop_unsaved_copy";
inline constexpr std::string_view check_data_folder = "check_data_folder";
inline constexpr std::string_view check_for_updates = "check_for_updates";
inline constexpr std::string_view install_update = "install_update";
inline constexpr std::string_view cancel_update_check = "cancel_update_check";
inline constexpr std::string_view cancel_update_install = "cancel_update_install";
}  // namespace command

namespace event {
inline constexpr std::string_view file_open = "quillpane:file-open";
inline constexpr std::string_view file_save = "quillpane:file-save";
inline constexpr std::string_view file_save_as = "quillpane:file-save-as";
inline constexpr std::string_view file_export = "quillpane:file-export";
inline constexpr std::string_view file_close = "quillpane:file-close";
inline constexpr std::string_view show_about = "quillpane:show-about";
inline constexpr std::string_view check_updates = "quillpane:check-updates";
inline constexpr std::string_view open_file = "quillpane:open-file";
inline constexpr std::string_view pending_files = "quillpane:pending-files";
inline constexpr std::string_view close_requested = "window-close-requested";
inline constexpr std::string_view before_quit = "quillpane:before-quit";
}  // namespace event

}  // namespace shell::host_protocol
