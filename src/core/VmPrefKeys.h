#pragma once

#include <QLatin1StringView>

// The keys of the preference store. They are the names in the preferences file, so a key once released keeps
// its spelling.
namespace VmPrefKey {

inline constexpr QLatin1StringView kLocalFolder{"Tovrin_LocalFolder"};
inline constexpr QLatin1StringView kUseDateNamedSubfolders{"Tovrin_UseDateNamedSubfolders"};
inline constexpr QLatin1StringView kSpokenFinishedNotification{"Tovrin_SpokenFinishedNotification"};
inline constexpr QLatin1StringView kBandWithSelectValue{"Tovrin_BandWithSelectValue"};
inline constexpr QLatin1StringView kBackgroundColor{"Tovrin_BackgroundColor"};
inline constexpr QLatin1StringView kBWIndicatorColor{"Tovrin_BWIndicatorColor"};
inline constexpr QLatin1StringView kShowAssistant{"Tovrin_ShowAssistant"};
inline constexpr QLatin1StringView kOpenDropBoxOnStart{"Tovrin_OpenDropBoxOnStart"};
inline constexpr QLatin1StringView kHotKeyEnabledState{"Vorl_HotKeyEnabledState"};
inline constexpr QLatin1StringView kDefaultShareName{"Tovrin_DefaultShareName"};
inline constexpr QLatin1StringView kIDiskNameDefault{"Tovrin_iDiskNameDefault"};
inline constexpr QLatin1StringView kIDiskType{"Tovrin_iDiskType"};
inline constexpr QLatin1StringView kSearchType{"Tovrin_SearchType"};
inline constexpr QLatin1StringView kLastFile{"Tovrin_LastFile"};
inline constexpr QLatin1StringView kMakerServer{"Tovrin_MakerServer"};
inline constexpr QLatin1StringView kINetTVRSignature{"Tovrin_INetTVRSignature"};
// Followed by the window's own postfix: one key per remembered window position.
inline constexpr QLatin1StringView kWindowPositionPrefix{"Tovrin_WindowPositionPrefix_"};

} // namespace VmPrefKey
