// The terminal picture: frame buffer -> kitty, sixel or half-block bytes.
#include "platform/host/console_picture.h"
#include "platform/host/console_writer.h"

#include <string.h>

#include <vector>

namespace {

// Negative numbers are written as 0; the digits are collected lowest first and then emitted in
// reverse, so 207 fills buf with "702" and appends "207".
void append_number(std::string& out, int n) {
  char buf[16];
  int len = 0;
  if (n < 0) n = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

// The cursor-position sequence counts from 1, so row 0, column 0 becomes "\x1b[1;1H".
void move_to(std::string& out, int row, int col) {
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, col + 1);
  out += 'H';
}

struct fit {
  int cols, rows;      // cells the picture takes
  int top, left;       // its first cell
};

// The cells a width x height picture takes in the terminal: as large as
// fits, square pixels, a cell twice as high as wide unless the terminal says
// otherwise.
fit fit_cells(const picture_frame& f, const picture_terminal& t) {
  // When the terminal gives no pixel size, a cell is taken as 1 wide and 2 high. Only the ratio
  // matters, because the scale is divided back out below.
  double cell_w = 1.0, cell_h = 2.0;
  if (t.pixel_width > 0 && t.pixel_height > 0 && t.cols > 0 && t.rows > 0) {
    cell_w = static_cast<double>(t.pixel_width) / t.cols;
    cell_h = static_cast<double>(t.pixel_height) / t.rows;
  }
  // The scale is taken in cell units per frame pixel, and the smaller of the two axes wins. A
  // 640-wide frame in an 80 x 25 terminal with unknown pixels gives scale_x 80/640 = 0.125 and
  // scale_y 50/480 ≈ 0.104. The smaller one makes cols 66, and left becomes (80 - 66) / 2 = 7.
  double scale_x = t.cols * cell_w / f.width, scale_y = t.rows * cell_h / f.height;
  double scale = scale_x < scale_y ? scale_x : scale_y;
  fit r;
  r.cols = static_cast<int>(f.width * scale / cell_w);
  r.rows = static_cast<int>(f.height * scale / cell_h);
  // The clamps keep at least one cell and never more than the terminal has, whatever the
  // truncation produced.
  if (r.cols < 1) r.cols = 1;
  if (r.rows < 1) r.rows = 1;
  if (r.cols > t.cols) r.cols = t.cols;
  if (r.rows > t.rows) r.rows = t.rows;
  r.left = (t.cols - r.cols) / 2;
  r.top = (t.rows - r.rows) / 2;
  return r;
}

// The average colour of the source pixels under an output pixel.
void box_colour(const picture_frame& f, int x0, int x1, int y0, int y1, int* rgb) {
  // An empty range happens when the output is larger than the source. Widening it to one pixel
  // means the box still samples the nearest source pixel.
  if (x1 <= x0) x1 = x0 + 1;
  if (y1 <= y0) y1 = y0 + 1;
  // Only the low four bits of each pixel are used, as a colour number. The histogram lets each
  // palette entry be weighted once rather than per pixel.
  int counts[16] = {};
  for (int y = y0; y < y1 && y < f.height; ++y)
    for (int x = x0; x < x1 && x < f.width; ++x) counts[f.pixels[y * f.width + x] & 15]++;
  long sum[3] = {0, 0, 0}, n = 0;
  for (int c = 0; c < 16; ++c) {
    if (!counts[c]) continue;
    for (int k = 0; k < 3; ++k) sum[k] += static_cast<long>(counts[c]) * f.rgb[c * 3 + k];
    n += counts[c];
  }
  // The average is rounded to the nearest value. A box lying wholly outside the frame has n = 0
  // and gives black.
  for (int k = 0; k < 3; ++k) rgb[k] = n ? static_cast<int>((sum[k] + n / 2) / n) : 0;
}

// Truecolor sends 38;2;r;g;b (or 48 for the background). Otherwise it sends the nearest entry of
// the 256-colour palette as 38;5;n.
void set_colour(std::string& out, bool background, const int* rgb, bool truecolor) {
  out += background ? "\x1b[48;" : "\x1b[38;";
  if (truecolor) {
    out += "2;";
    append_number(out, rgb[0]);
    out += ';';
    append_number(out, rgb[1]);
    out += ';';
    append_number(out, rgb[2]);
  } else {
    out += "5;";
    append_number(out, colour_256(rgb));
  }
  out += 'm';
}

void render_half_blocks(const picture_frame& f, const picture_terminal& t, bool truecolor, std::string& out) {
  fit cells = fit_cells(f, t);
  int out_w = cells.cols, out_h = cells.rows * 2;  // two pixels a cell
  // Both remembered colours start at -1, which no average can equal, so the first cell always sets
  // both colours.
  int last_fg[3] = {-1, -1, -1}, last_bg[3] = {-1, -1, -1};
  for (int row = 0; row < cells.rows; ++row) {
    move_to(out, cells.top + row, cells.left);
    for (int col = 0; col < cells.cols; ++col) {
      // Each output column covers source columns x0 to x1 - 1. With a width of 640 and out_w of
      // 66, column 0 covers 0..8 and column 1 covers 9..18.
      int x0 = col * f.width / out_w, x1 = (col + 1) * f.width / out_w;
      int top[3], bottom[3];
      int py = row * 2;
      box_colour(f, x0, x1, py * f.height / out_h, (py + 1) * f.height / out_h, top);
      box_colour(f, x0, x1, (py + 1) * f.height / out_h, (py + 2) * f.height / out_h, bottom);
      // Colour sequences are sent only when the colour differs from the previous cell. The memory
      // is kept across rows, because a cursor move does not reset attributes.
      if (memcmp(top, last_fg, sizeof top) != 0) {
        set_colour(out, false, top, truecolor);
        memcpy(last_fg, top, sizeof top);
      }
      if (memcmp(bottom, last_bg, sizeof bottom) != 0) {
        set_colour(out, true, bottom, truecolor);
        memcpy(last_bg, bottom, sizeof bottom);
      }
      // The glyph's foreground paints the upper pixel and the background paints the lower one.
      out += "\xe2\x96\x80";  // U+2580 upper half block
    }
  }
  out += "\x1b[0m";
}

void render_sixel(const picture_frame& f, const picture_terminal& t, std::string& out) {
  // Pixels of the picture on the screen: as large as fits, never enlarged
  // (a terminal that does not tell its pixel size gets the picture 1:1).
  int w = f.width, h = f.height;
  fit cells = fit_cells(f, t);
  if (t.pixel_width > 0 && t.pixel_height > 0) {
    // fw and fh are the pixel size of the cells fit_cells chose. Because the picture only ever
    // shrinks, a frame smaller than that stays at its own size.
    int fw = cells.cols * t.pixel_width / t.cols, fh = cells.rows * t.pixel_height / t.rows;
    if (fw < w || fh < h) {
      double s = static_cast<double>(fw) / w;
      if (static_cast<double>(fh) / h < s) s = static_cast<double>(fh) / h;
      w = static_cast<int>(w * s);
      h = static_cast<int>(h * s);
      if (w < 1) w = 1;
      if (h < 1) h = 1;
    }
    // Centred on the cells the picture really covers, which are fewer than
    // fit_cells gives when it is not enlarged.
    double cell_w = static_cast<double>(t.pixel_width) / t.cols, cell_h = static_cast<double>(t.pixel_height) / t.rows;
    // This is a ceiling division of the picture's pixels into cells, so a partly covered cell
    // counts as covered.
    int cols = static_cast<int>((w + cell_w - 1) / cell_w), rows = static_cast<int>((h + cell_h - 1) / cell_h);
    cells.left = cols < t.cols ? (t.cols - cols) / 2 : 0;
    cells.top = rows < t.rows ? (t.rows - rows) / 2 : 0;
  } else {
    // Without a pixel size there is nothing to centre by, so the picture starts at the top-left
    // cell.
    cells.left = cells.top = 0;
  }
  move_to(out, cells.top, cells.left);
  // This starts the sixel DCS, followed by raster attributes: a 1:1 pixel aspect and the picture's
  // width and height.
  out += "\x1bP0;1;0q\"1;1;";
  append_number(out, w);
  out += ';';
  append_number(out, h);
  // Palette registers 0..15 are given in RGB percentages, rounded. For example, 0xAA gives (170 *
  // 100 + 127) / 255 = 67.
  for (int c = 0; c < 16; ++c) {
    out += '#';
    append_number(out, c);
    out += ";2;";
    for (int k = 0; k < 3; ++k) {
      if (k) out += ';';
      append_number(out, (f.rgb[c * 3 + k] * 100 + 127) / 255);
    }
  }
  // This is a nearest-neighbour resample of the colour numbers to w x h.
  std::vector<uint8_t> scaled(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      scaled[static_cast<size_t>(y) * w + x] = f.pixels[(y * f.height / h) * f.width + x * f.width / w] & 15;
  std::vector<uint8_t> bits(static_cast<size_t>(w));
  // Each band of six rows is sent one colour at a time. '$' returns to the band's left edge for
  // the next colour, and '-' moves down to the next band.
  for (int band = 0; band < h; band += 6) {
    bool first = true;
    for (int c = 0; c < 16; ++c) {
      bool any = false;
      for (int x = 0; x < w; ++x) {
        uint8_t b = 0;
        // Bit k stands for row band + k. The last band may hold fewer than six rows.
        for (int k = 0; k < 6 && band + k < h; ++k)
          if (scaled[static_cast<size_t>(band + k) * w + x] == c) b = static_cast<uint8_t>(b | (1 << k));
        bits[static_cast<size_t>(x)] = b;
        any = any || b;
      }
      // A colour absent from the whole band sends nothing, not even its selector.
      if (!any) continue;
      if (!first) out += '$';
      first = false;
      out += '#';
      append_number(out, c);
      for (int x = 0; x < w;) {
        int run = 1;
        while (x + run < w && bits[static_cast<size_t>(x + run)] == bits[static_cast<size_t>(x)]) ++run;
        // A sixel character is '?' plus the 6-bit column value, so 0 gives '?' and 63 gives '~'.
        char ch = static_cast<char>('?' + bits[static_cast<size_t>(x)]);
        // Runs longer than three use the "!n" repeat, so ten '~' become "!10~". Up to three are
        // written out, because that is no longer than the repeat.
        if (run > 3) {
          out += '!';
          append_number(out, run);
          out += ch;
        } else {
          out.append(static_cast<size_t>(run), ch);
        }
        x += run;
      }
    }
    out += '-';
  }
  out += "\x1b\\";
}

void render_kitty(const picture_frame& f, const picture_terminal& t, std::string& out) {
  static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  fit cells = fit_cells(f, t);
  move_to(out, cells.top, cells.left);
  std::string data;
  // Three RGB bytes per pixel always make a byte count divisible by 3. The encoder below therefore
  // ends with held at 0 and needs no padding.
  size_t bytes = static_cast<size_t>(f.width) * f.height * 3;
  data.reserve(bytes / 3 * 4 + 4);
  uint8_t group[3];
  int held = 0;
  for (size_t i = 0; i < static_cast<size_t>(f.width) * f.height; ++i) {
    // Each pixel is expanded to its palette colour, and every three bytes become four base64
    // characters.
    const uint8_t* c = f.rgb + (f.pixels[i] & 15) * 3;
    for (int k = 0; k < 3; ++k) {
      group[held++] = c[k];
      if (held == 3) {
        data += b64[group[0] >> 2];
        data += b64[((group[0] & 3) << 4) | (group[1] >> 4)];
        data += b64[((group[1] & 15) << 2) | (group[2] >> 6)];
        data += b64[group[2] & 63];
        held = 0;
      }
    }
  }
  // The data goes out in 4096-byte pieces. Only the first piece carries the image keys, and m=1
  // marks that more pieces follow.
  const size_t chunk = 4096;
  for (size_t at = 0; at < data.size(); at += chunk) {
    out += "\x1b_G";
    if (at == 0) {
      // a=T transmits and shows the image, f=24 declares RGB, and q=2 silences replies. C=1 leaves
      // the cursor where it is. s and v give the pixel size, and c and r give the cells it is
      // scaled into.
      out += "a=T,f=24,q=2,C=1,s=";
      append_number(out, f.width);
      out += ",v=";
      append_number(out, f.height);
      out += ",c=";
      append_number(out, cells.cols);
      out += ",r=";
      append_number(out, cells.rows);
      out += ',';
    }
    out += at + chunk < data.size() ? "m=1;" : "m=0;";
    out.append(data, at, chunk);
    out += "\x1b\\";
  }
}

}  // namespace

// A one-pixel kitty graphics query with id 31 comes first, then a primary device attributes
// request. Every terminal answers the latter, so it marks the end of the replies.
const char picture_query_text[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";

void picture_render(const picture_frame& frame, picture_protocol protocol, const picture_terminal& term,
                    std::string& out) {
  // The clear comes first so that no old kitty image or colours survive under the new picture.
  picture_clear(protocol, out);
  // The margins around the picture are black, as a monitor's are, whatever
  // the terminal's own background: every cell is painted first.
  out += protocol == picture_protocol::half_blocks_truecolor ? "\x1b[48;2;0;0;0m" : "\x1b[48;5;16m";
  std::string blanks(static_cast<size_t>(term.cols > 0 ? term.cols : 0), ' ');
  for (int r = 0; r < term.rows; ++r) {
    move_to(out, r, 0);
    out += blanks;
  }
  switch (protocol) {
    case picture_protocol::kitty: render_kitty(frame, term, out); break;
    case picture_protocol::sixel: render_sixel(frame, term, out); break;
    case picture_protocol::half_blocks_truecolor: render_half_blocks(frame, term, true, out); break;
    case picture_protocol::half_blocks_256: render_half_blocks(frame, term, false, out); break;
  }
}

void picture_clear(picture_protocol protocol, std::string& out) {
  // For kitty, every image is deleted quietly before the screen is cleared.
  if (protocol == picture_protocol::kitty) out += "\x1b_Ga=d,d=A,q=2\x1b\\";
  out += "\x1b[0m\x1b[2J";
}

picture_protocol picture_protocol_from_answer(const std::string& answer, bool truecolor, bool* complete,
                                              std::string* rest) {
  bool kitty = false, sixel = false;
  *complete = false;
  rest->clear();
  size_t i = 0;
  while (i < answer.size()) {
    // A kitty graphics reply whose body contains ";OK" means the query image was accepted.
    if (answer.compare(i, 3, "\x1b_G") == 0) {
      size_t end = answer.find("\x1b\\", i + 3);
      if (end == std::string::npos) break;  // not all there yet: the rest is not input
      std::string body = answer.substr(i + 3, end - i - 3);
      if (body.find(";OK") != std::string::npos) kitty = true;
      i = end + 2;
      continue;
    }
    // A device attributes reply is CSI ? followed by numbers and ';', ending in 'c'.
    if (answer.compare(i, 3, "\x1b[?") == 0) {
      size_t j = i + 3;
      while (j < answer.size() && ((answer[j] >= '0' && answer[j] <= '9') || answer[j] == ';')) ++j;
      // A reply that runs to the end of the input is incomplete. Parsing stops there, and those
      // bytes are not put into rest.
      if (j == answer.size()) break;
      if (answer[j] == 'c') {
        // The list is wrapped in ';' so that only a whole parameter 4 matches. "62;4;22" becomes
        // ";62;4;22;", which contains ";4;", while ";14;" does not.
        std::string params = ";" + answer.substr(i + 3, j - i - 3) + ";";
        if (params.find(";4;") != std::string::npos) sixel = true;
        *complete = true;
        i = j + 1;
        continue;
      }
    }
    *rest += answer[i];
    ++i;
  }
  // Kitty is preferred over sixel, and sixel over half blocks.
  if (kitty) return picture_protocol::kitty;
  if (sixel) return picture_protocol::sixel;
  return truecolor ? picture_protocol::half_blocks_truecolor : picture_protocol::half_blocks_256;
}
