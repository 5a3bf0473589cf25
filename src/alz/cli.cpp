// The command line of alz: its subcommands, parsed once, each run by its own file
// (make_command, convert, anim, reveal_command, view_command, text_command,
// mesh_command).
#include "alz/cli.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <new>
#include <system_error>

#include "alz/anim.h"
#include "alz/convert.h"
#include "alz/make_command.h"
#include "alz/mesh_command.h"
#include "alz/number_options.h"
#include "alz/reveal_command.h"
#include "alz/text_command.h"
#include "alz/usage_errors.h"
#include "alz/view_command.h"

namespace alz {

int run(const std::vector<std::string>& args, Streams io) {
  CLI::App app{"alz makes random-dot stereograms from depth maps of any size (PNG, JPEG, WebP, TIFF, PNM or PCX), "
                "reveals the depth hidden in them and shows it to those who cannot free-view them, and makes depth "
                "maps of text and of 3-D models.", kProgram};
  app.set_version_flag("--version", software(), "Print the version and exit");
  app.footer(
      "A depth map is grey: white is nearest, black farthest. alz COMMAND --help describes a command.\n"
      "\n"
      "Examples:\n"
      "  alz make depth.png -o stereo.png\n"
      "  alz reveal stereo.png -o revealed.png\n"
      "  alz text 'HELLO' -o - | alz make - --pattern pink -o hello.png\n");
  app.require_subcommand(1);
  app.fallthrough(false);

  MakeArguments make_arguments;
  CLI::App* make = add_make_command(app, make_arguments);
  ConvertArguments convert_arguments;
  CLI::App* convert = add_convert_command(app, convert_arguments);
  AnimArguments anim_arguments;
  CLI::App* anim = add_anim_command(app, anim_arguments);
  RevealArguments reveal_arguments;
  CLI::App* reveal = add_reveal_command(app, reveal_arguments);
  ViewArguments view_arguments;
  CLI::App* view = add_view_command(app, view_arguments);
  TextArguments text_arguments;
  CLI::App* text = add_text_command(app, text_arguments);
  MeshArguments mesh_arguments;
  CLI::App* mesh = add_mesh_command(app, mesh_arguments);
  read_numbers_as_written(app);

  try {
    std::vector<std::string> words(args.rbegin(), args.rend() - 1);  // CLI11 takes them last first
    app.parse(words);
  } catch (const CLI::ParseError& e) {
    // Help and the version as CLI11 prints them; a refusal in plain words, "alz: ".
    return report_parse_error(app, e, io.out, io.err, kProgram) == 0 ? kExitDone : kExitUsage;
  }

  // What no command can go on without ends it here, named by the command: memory,
  // or a thread it cannot start. Outputs saved before stay; a save under way leaves
  // no temporary, as its owner removes it when the stack unwinds.
  const auto guarded = [&](const std::string& name, const auto& command) -> int {
    const auto fail = [&](const std::string& reason) {
      io.err << kProgram << ": " << name << ": " << reason << '\n';
      io.err.flush();
      return kExitFailed;
    };
    try {
      return command();
    } catch (const std::bad_alloc&) {
      return fail("not enough memory");
    } catch (const std::filesystem::filesystem_error& e) {
      return fail(e.code().message());
    } catch (const std::system_error&) {
      return fail("cannot start threads");
    }
  };
  if (anim->parsed()) return guarded("anim", [&] { return run_anim(std::move(anim_arguments), io); });
  if (reveal->parsed()) return guarded("reveal", [&] { return run_reveal(reveal_arguments, io); });
  if (convert->parsed()) return guarded("convert", [&] { return run_convert(convert_arguments, io); });
  if (make->parsed()) return guarded("make", [&] { return run_make_command(make_arguments, io); });
  if (view->parsed()) return guarded("view", [&] { return run_view(view_arguments, io); });
  if (text->parsed()) return guarded("text", [&] { return run_text(text_arguments, io); });
  if (mesh->parsed()) return guarded("mesh", [&] { return run_mesh(mesh_arguments, io); });
  return kExitUsage;
}

}  // namespace alz
