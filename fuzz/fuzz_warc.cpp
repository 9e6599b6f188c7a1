// The WARC reader on any bytes, read three ways that must agree: from memory with every
// gzip member streamed by zlib, from memory with members inflated whole where they fit,
// and from a file descriptor through a small file buffer (refills, compaction and seeking
// back after a corrupt member). Each block holds at most BlockSize bytes, records come in
// stream order, and every fault names an offset inside the file. The file read by three
// ranges, cut where its last bytes say, gives records that start in each range; for a gzip
// file split by member with no fault, exactly the whole reading's. (Elsewhere a range may
// rightly find a record the whole reading does not, inside a block or after a fault.)
#include <qzwarc/qzWarcReader.h>

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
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

// The records of [Start, Stop), each as its offset, headers and payload.
std::vector<std::string> ReadRange(std::span<const std::uint8_t> Input, std::uint64_t Start,
                                   std::uint64_t Stop, std::vector<std::string>& Errors) {
  qzwarc::TWarcReader Reader({4096, 8192});
  Reader.Open(Input);
  Reader.SetRange(Start, Stop);
  std::vector<std::string> Out;
  qzwarc::TWarcRecord R;
  while (Reader.NextRecord(R)) {
    CHECK(R.Offset >= Start || Start == 0);
    CHECK(R.Offset < Stop || !Reader.Splittable());
    std::string Flat = std::to_string(R.Offset) + ' ' + R.Version + '\n';
    for (const auto& F : R.Headers)
      Flat += F.Name + ':' + F.Value + '\n';
    for (auto B = Reader.ReadPayloadBlock(); !B.empty(); B = Reader.ReadPayloadBlock())
      Flat.append(reinterpret_cast<const char*>(B.data()), B.size());
    Out.push_back(std::move(Flat));
  }
  for (const auto& E : Reader.Errors()) {
    CHECK(E.Offset <= Input.size());
    Errors.push_back(std::to_string(E.Offset) + ' ' + E.Reason);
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

  // Cuts taken from the last bytes, so that the fuzzer steers them.
  std::uint64_t Cut1 = 0, Cut2 = 0;
  for (std::size_t I = 0; I < 4 && I < Size; ++I) {
    Cut1 = Cut1 * 131 + Data[Size - 1 - I];
    Cut2 = Cut2 * 257 + Data[Size - 1 - I];
  }
  Cut1 %= Size + 2;
  Cut2 %= Size + 2;
  if (Cut1 > Cut2)
    std::swap(Cut1, Cut2);
  std::vector<std::string> WholeErrors, PartErrors;
  const auto All = ReadRange(Input, 0, UINT64_MAX, WholeErrors);
  std::vector<std::string> Parts;
  for (const auto& [Start, Stop] :
       {std::pair<std::uint64_t, std::uint64_t>(0, Cut1), {Cut1, Cut2}, {Cut2, UINT64_MAX}}) {
    const auto Part = ReadRange(Input, Start, Stop, PartErrors);
    Parts.insert(Parts.end(), Part.begin(), Part.end());
  }
  if (Streamed.Compression() == qzwarc::TWarcCompression::Gzip && Streamed.Splittable() &&
      WholeErrors.empty()) {
    CHECK(Parts == All);
    CHECK(PartErrors.empty());
  }
  return 0;
}
