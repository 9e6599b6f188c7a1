/*
 * Builds display text by appending the pieces ForEachDisplayPiece yields for Bytes and turning its
 * breaks into newlines.
 */
#include <tint/Display.h>

namespace tint {

void AppendDisplayText(std::string& Out, std::string_view Bytes, TDisplayEncoding Encoding) {
  struct TSink {
    std::string& Out;
    void Text(std::string_view Piece) { Out.append(Piece); }
    void Break() { Out.push_back('\n'); }
  } Sink{Out};
  ForEachDisplayPiece(Bytes, Encoding, Sink);
}

} // namespace tint
