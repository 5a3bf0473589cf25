// The named steps of the generator, each one call of the engine.
#include "alzura/stereo/generator.h"

#include "engine/stereo/line.h"

namespace stereo {

void genera(State& s, std::uint16_t ini, std::uint16_t fin) {
  if (fin <= ini) {
    s.random.below(static_cast<std::uint16_t>(s.rep - static_cast<std::uint16_t>(fin - ini)));
    return;
  }
  line_generator(s).fill(ini, fin, s.random);
}

void adelante(State& s, std::uint16_t ini, std::uint16_t salto) {
  line_generator(s).insert(ini, static_cast<std::uint16_t>(NPUNTOS * salto), s.random);
}

void atras(State& s, std::uint16_t ini, std::uint16_t salto) {
  line_generator(s).remove(ini, static_cast<std::uint16_t>(NPUNTOS * salto));
}

void rastrealinea(State& s, engine::Surface& picture, std::uint16_t numlin) {
  if (numlin >= kLines) return;  // line 480: its level never changes, so it draws nothing
  line_generator(s).make_row(s.patron, picture, numlin, s.random);
}

void pantalla(State& s, engine::Surface& picture) {
  engine::stereo::make_picture(line_generator(s), s.patron, picture, s.random);
}

}  // namespace stereo
