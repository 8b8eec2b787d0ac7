#pragma once

// Settings for the GL driver that the program prefers when the user has set
// none: called before any GL library is loaded.
void set_driver_defaults();
