// Numbers on alz's command line read as written: a whole number is decimal digits
// with an optional sign (010 is ten, 0x10 is refused), and a real number is finite.
#pragma once

namespace CLI {
class App;
}

namespace alz {

// Gives every whole-number and real option of app and of its subcommands, added
// before the call, these readings; a word that breaks them is a command-line error
// naming the option.
void read_numbers_as_written(CLI::App& app);

}  // namespace alz
