// The program users run: the GTK/WebKit shell with the front end built into it.
#include "lib/run.hpp"

int main() { lib::run({shell::default_builder(), shell::embedded_assets(), shell::embedded_window_icon()}); }
