#pragma once

// The numbers by which the subsystems ask the application whether a window of a kind is open
// (App::IsWindowVisible, VmDownloadHost::IsWindowVisible). Other numbers name no kind.
namespace VmWindowKinds {

inline constexpr int kDLMonitorWindow = 1;
inline constexpr int kPreviewImageWindow = 3;
inline constexpr int kWorkplaceDrawerWindow = 4;
inline constexpr int kSharesWindow = 5;
inline constexpr int kChatWindow = 6;
inline constexpr int kWorkplaceWindow = 7;
inline constexpr int kDownloaderWindow = 8;
inline constexpr int kDropWindow = 9;

} // namespace VmWindowKinds
