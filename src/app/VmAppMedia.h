#pragma once

class App;

// Media preview in the program: the player, the inspector and the image preview are registered by class
// name, and the collection window's "Play Media" and "Media Properties..." reach the player and the
// inspector.
namespace VmAppMedia {

// Called once at start, after the other subsystems installed their collection-window services.
void Install(App& app);

} // namespace VmAppMedia
