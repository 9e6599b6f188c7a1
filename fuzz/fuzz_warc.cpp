// The WARC reader on any bytes, read three ways that must agree: from memory with every
// gzip member streamed by zlib, from memory with members inflated whole where they fit,
// and from a file descriptor through a small file buffer (refills, compaction and seeking
// back after a corrupt member). Each block holds at most BlockSize bytes, records come in
// stream order, and every fault names an offset inside the file.
#include <qzwarc/qzWarcReader.h>

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct TResult {
  std::vector<std::string> Records; // headers and payload of each, flattened
  std::vector<std::string> Errors;
};

TResult Read(qzwarc::TWarcReader& Reader, std::size_t Size, bool Partial) {
  TResult Out;
  qzwarc::TWarcRecord R;
  std::uint64_t Last = 0;
  bool First = true;
  while (Reader.NextRecord(R)) {
    CHECK(First || R.StreamOffset > Last);
    CHECK(R.Offset <= Size);
    First = false;
    Last = R.StreamOffset;
    std::string Flat = std::to_string(R.Offset) + ' ' + std::to_string(R.StreamOffset) + ' ' +
                       R.Version + ' ' + std::to_string(R.HttpStatus) + ' ' + R.PayloadType + ' ' +
                       R.Charset + (R.IsHtml() ? " html\n" : "\n");
    for (const auto& F : R.Headers)
      Flat += F.Name + ':' + F.Value + '\n';
    for (const auto& F : R.HttpHeaders)
      Flat += F.Name + ':' + F.Value + '\n';
    // Every other record is left after its first block, to be skipped by the next call.
    std::size_t Blocks = 0;
    for (auto B = Reader.ReadPayloadBlock(); !B.empty(); B = Reader.ReadPayloadBlock()) {
      CHECK(B.size() <= 4096);
      Flat.append(reinterpret_cast<const char*>(B.data()), B.size());
      if (Partial && ++Blocks == 1 && Out.Records.size() % 2 == 1)
        break;
    }
    Out.Records.push_back(std::move(Flat));
  }
  CHECK(!Reader.NextRecord(R));
  CHECK(Reader.ReadPayloadBlock().empty());
  for (const auto& E : Reader.Errors()) {
    CHECK(E.Offset <= Size);
    CHECK(!E.Reason.empty());
    Out.Errors.push_back(std::to_string(E.Offset) + ' ' + E.Reason);
  }
  return Out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::span<const std::uint8_t> Input(Data, Size);
  const bool Partial = Size > 0 && (Data[Size - 1] & 1);

  qzwarc::TWarcReader Streamed({4096, 0});
  Streamed.Open(Input);
  const TResult A = Read(Streamed, Size, Partial);
  const std::size_t Capacity = Streamed.BufferCapacity();
  CHECK(Capacity <= 3 * 4096);

  qzwarc::TWarcReader Whole({4096, 1 << 20});
  Whole.Open(Input);
  const TResult B = Read(Whole, Size, Partial);
  CHECK(A.Records == B.Records);
  CHECK(A.Errors == B.Errors);

  const int Fd = memfd_create("fuzz_warc", 0);
  CHECK(Fd >= 0);
  CHECK(Size == 0 || write(Fd, Data, Size) == static_cast<ssize_t>(Size));
  CHECK(lseek(Fd, 0, SEEK_SET) == 0);
  qzwarc::TWarcReader FromFile({4096, 8192});
  FromFile.Open(Fd);
  const TResult C = Read(FromFile, Size, Partial);
  close(Fd);
  CHECK(A.Records == C.Records);
  CHECK(A.Errors == C.Errors);
  return 0;
}
