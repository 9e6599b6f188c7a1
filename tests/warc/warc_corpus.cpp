// warc_corpus DIR: writes the fuzz seed corpus of the WARC reader with the tests' writer:
// small files in each layout, with HTTP codings, and a few with faults.
#include "warc_writer.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace warctest;

// Builds one set of records, lays it out three ways, derives two damaged files from it and writes
// all five into DIR. DIR must already exist, as opening a file does not create it; the first
// failed write ends the run with status 1 and leaves earlier files in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string Dir = argv[1];
  std::ifstream In(QZHTML_SAMPLES "/sample.html", std::ios::binary);
  std::string Html{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  // The min keeps a sample shorter than 600 bytes from being padded with NULs.
  Html.resize(std::min<std::size_t>(Html.size(), 600));
  const std::string Type = "application/http; msgtype=response";
  // Order matters: the faults below pick records by index, 1 to 3 being the three responses.
  const std::vector<std::string> Records = {
      Write({"warcinfo", "", "software: corpus\r\n", "application/warc-fields"}, 1),
      Write({"response", "http://a/",
             Http(200, {{"Content-Type", "text/html; charset=utf-8"}}, Html), Type},
            2),
      Write({"response", "http://b/",
             Http(200, {{"Transfer-Encoding", "chunked"}, {"Content-Encoding", "gzip"}},
                  Chunked(Gzip(Html), 100)),
             Type},
            3),
      Write({"response", "http://c/",
             Http(404, {{"Content-Encoding", "deflate"}}, RawDeflate("<html>gone")), Type},
            4),
      Write({"resource", "http://d/", "<!doctype html><p>x", "", "WARC/1.0", {}, true}, 5),
      Write({"revisit", "http://a/", Http(304, {}, ""), Type}, 6),
      Write({"request", "http://a/", "GET / HTTP/1.1\r\n\r\n", "application/http; msgtype=request"},
            7),
  };
  struct TSeed {
    const char* Name;
    std::string Bytes;
  };
  std::vector<TSeed> Seeds = {
      {"plain.warc", Layout(Records, TLayout::Plain).Bytes},
      {"members.warc.gz", Layout(Records, TLayout::PerRecord).Bytes},
      {"whole.warc.gz", Layout(Records, TLayout::Whole).Bytes},
  };
  std::vector<std::string> Faulty = Records;
  // Content-Length claims 40 bytes too many: the 4 bytes of the closing CR LF CR LF, then 36 of
  // the next record.
  Faulty[1] =
      Write({"response", "http://a/", Http(200, {}, Html), Type, "WARC/1.1", {}, false, 40}, 2);
  // "zz" is no hex number, so the chunk size cannot be parsed.
  Faulty[2] = Write(
      {"response", "http://b/", Http(200, {{"Transfer-Encoding", "chunked"}}, "zz\r\n"), Type}, 3);
  // Goes in just after the version line, as the first header.
  Faulty[3].insert(Faulty[3].find("\r\n") + 2, "no colon\r\n");
  Seeds.push_back({"faults.warc", Layout(Faulty, TLayout::Plain).Bytes});
  TFile Cut = Layout(Records, TLayout::PerRecord);
  // Offset 12 is past the 10-byte gzip header, so the third member's compressed data is hit.
  Cut.Bytes[Cut.Offsets[2] + 12] ^= 0x55;
  // Loses the last member's 8-byte trailer and 22 bytes of its data.
  Seeds.push_back({"corrupt.warc.gz", Cut.Bytes.substr(0, Cut.Bytes.size() - 30)});
  for (const TSeed& S : Seeds) {
    std::ofstream Out(Dir + "/" + S.Name, std::ios::binary);
    Out.write(S.Bytes.data(), static_cast<std::streamsize>(S.Bytes.size()));
    if (!Out) {
      std::fprintf(stderr, "cannot write %s/%s\n", Dir.c_str(), S.Name);
      return 1;
    }
  }
  return 0;
}
