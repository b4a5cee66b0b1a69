#pragma once

class App;

// Downloads and the page analyser in the program: their host reaches the application object, the
// preferences dialog and the image preview; their windows are registered by class name; the collection
// window's download commands reach the downloader.
namespace VmAppDownloads {

// Called once at start, before the event loop runs.
void Install(App& app);

} // namespace VmAppDownloads
