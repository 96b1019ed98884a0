// The numbers of the commands whose handlers need the GUI toolkit: the
// object, timer, drawing and main-window commands. The GUI side binds their
// handlers; a console run binds stand-ins to the same numbers that start the
// toolkit when one of them first runs. No Qt here.
#pragma once

namespace kobu {

inline constexpr int kToolkitCommandNumbers[] = {
    // objects (object_handlers.cpp)
    349, 350, 351, 352, 353, 354, 355, 356, 357, 358, 359, 360, 361, 362, 363, 364, 401,
    // menus, page controls, trees, grids, rich edits (menu_objects.cpp, kind_commands.cpp)
    365, 366, 367, 373, 374, 375, 376, 377, 378, 379, 381, 382,
    // the text editor (text_editor.cpp) and the browser (browser_object.cpp)
    368, 403, 370, 371, 372,
    // timers and waiting (object_handlers.cpp)
    191, 192, 194,
    // drawing (drawing_commands.cpp)
    292, 293, 294, 298, 299, 300, 301, 302, 303, 304, 305, 306,
    // sound, the media control strings and the beep (media_player.cpp)
    383, 384, 386, 387, 388, 389,
    // the main window (mainwindow_commands.cpp)
    275, 449, 287, 288, 289, 290, 291, 309, 310, 311, 312, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 447,
    323, 324, 325, 326, 327, 328, 329, 330, 332, 336, 337, 338, 339, 340, 341, 342,  // image filters (image_filter_commands.cpp)
    333, 334, 335, 346, 348,  // depth, saving, capture, icons, printing (image_file_commands.cpp)
    // TCP client and server, local links (tcp_commands.cpp, dde_link.cpp)
    426, 427, 428, 429, 430, 431, 432, 433, 434, 435, 436, 437, 438, 439,
};

}  // namespace kobu
