#pragma once

namespace vesk {

// The pointer's shape over the island is what its view asks for with `.cursor()`: each host
// follows its view tree's cursor (`kit::Tree::cursorChanged`), found under the pointer as clicks
// are. What is left here is the start-up step.
class Cursor {
public:
    // Lets the application set the cursor while another application is active. X11 applies a
    // window's cursor whoever has the focus, so there is nothing to ask for here.
    static void allowSettingInBackground() {}
};

}  // namespace vesk
