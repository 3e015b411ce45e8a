#include "par_writer.h"

#include "readlib.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t CommentColumn = 30;

// The comments are Windows-1252 text; the escapes are its umlauts and the degree sign.
#define AE "\xE4"
#define OE "\xF6"
#define UE "\xFC"
#define UE_UPPER "\xDC"
#define DEG "\xB0"

class ParText {
public:
    void Plain(std::string_view line)
    {
        text_.append(line);
        text_.append("\r\n");
    }
    void Blank() { text_.append("\r\n"); }
    void Commented(std::string_view value, std::string_view comment)
    {
        text_.append(CommentLine(value, comment));
        text_.append("\r\n");
    }
    void Real(double v, std::string_view comment) { Commented(Checked(v), comment); }
    void Int(std::int64_t v, std::string_view comment) { Commented(std::to_string(v), comment); }
    void Vector(const Vector3d& v, std::string_view comment)
    {
        Commented(Checked(v.x) + " " + Checked(v.y) + " " + Checked(v.z), comment);
    }
    void Reals(std::initializer_list<double> values, std::string_view comment)
    {
        std::string group;
        for (double v : values) {
            if (!group.empty())
                group += ' ';
            group += Checked(v);
        }
        Commented(group, comment);
    }
    std::string Take() { return std::move(text_); }

    static std::string Checked(double v)
    {
        // The reader has no text for these; writing one would make the file unreadable.
        if (!std::isfinite(v))
            throw EParFileError("A value that is not a finite number cannot be written to a parameter file.");
        return FloatText(v);
    }

private:
    std::string text_;
};

void WriteMotor(ParText& t, const Motor& mo)
{
    t.Blank();
    t.Vector(mo.Position, "Position [m]");
    t.Vector(mo.Direction, "Zugrichtung");
    t.Real(mo.PropDiameter, "Propellerdurchmesser [m]");
    t.Real(mo.PropPitch, "Pitch, Steigung des Propellers [m]");
    t.Int(mo.BladeCount, "Anzahl Propellerbl" AE "tter");
    t.Real(mo.BladeChord, "mittlere Propellerblatttiefe [m]");
    if (mo.RightHanded)
        t.Commented("RIGHT", "rechtsdrehender Propeller");
    else
        t.Commented("LEFT", "linksdrehender Propeller");
    t.Real(mo.Inertia, "Rotationstr" AE "gheitsmoment von Propeller und Motor [kg*m^2]");
    t.Int(mo.Channel, "Kanal");
    if (mo.MotorType == mtCombustion) {
        t.Commented("COMBUSTION", "Motortyp = Verbrennungsmotor");
        t.Real(mo.Displacement, "Hubraum [cm^3]");
        t.Real(mo.FuelConsumption, "Spritverbrauch bei Volllast [g/s]");
        t.Real(mo.FrictionConstant, "Motorenwiderstandskonstante [Pa]");
        t.Real(mo.FrictionConstant2, "Motorenwiderstandskonstante [Pa*s^2]");
        t.Real(mo.TankSize, "Tankgr" OE "sse (0=Tank nie leer) [ml]");
    } else {
        t.Commented("ELECTRO", "Motortyp = Elektromotor");
        t.Real(mo.NominalVoltage, "Nennspannung des Motors [V]");
        t.Real(mo.IdleSpeed, "Leerlaufdrehzahl [U/min]");
        t.Real(mo.IdleCurrent, "Leerlaufstrom [A]");
        t.Real(mo.StallCurrent, "Blockierstrom [A]");
        t.Real(mo.GearRatio, UE_UPPER "bersetzung des Getriebes (typischerweise > 1) [-]");
        t.Real(mo.GearEfficiency, "Getriebewirkungsgrad [-]");
        t.Real(mo.CellCount, "Anzahl Zellen des Akkus (jeder Motor hat seinen eigenen Akku) [-]");
        t.Real(mo.BatteryCapacity, "Kapazit" AE "t des Akkus (0=Akku nie leer) [mAh]");
        t.Real(mo.InternalResistance, "Innenwiderstand des Akkus [mOhm]");
    }
}

void WriteWing(ParText& t, const Wing& w, int number)
{
    t.Blank();
    t.Plain("//Fl" AE "che Nr. " + std::to_string(number));
    t.Vector(w.Position, "Position [m]");
    t.Vector(w.XDirection, "ex");
    t.Vector(w.YDirection, "ey");
    t.Int(w.PolarNumber, "Polare (Nr.)");
    t.Real(w.Span, "Fl" AE "chenbreite (Spannweite) [m]");
    // The count written is the count of strips that follow, so a damaged
    // record still reads back as it was written: an automatic wing has no
    // strips in the file but cannot hold more than the capacity, and a wing
    // with element data always writes its first strip.
    if (w.AutoElements) {
        t.Int(UsedSlots(w.ElementCount, MaxWingElements), "Anzahl Elemente");
        t.Commented("AUTOELEMENT", "Alle Elemente sind gleich gross");
        t.Real(w.AngleOfAttack, "Anstellwinkel [" DEG "]");
        t.Real(w.ChordStart, "Fl" AE "chentiefe Anfang [m]");
        t.Real(w.ChordEnd, "Fl" AE "chentiefe Ende [m]");
        t.Real(w.FlapChord, "Klappentiefe [m]");
        t.Real(w.FlapStart, "Klappenanfang [m]");
        t.Real(w.FlapEnd, "Klappenende [m]");
        t.Real(w.MaxDeflection, "maximaler Ausschlag [" DEG "]");
        t.Int(w.Channel, "Kanal");
        return;
    }
    const int strips = GivenStrips(w);
    t.Int(strips, "Anzahl Elemente");
    t.Plain("ELEMENTDATA");
    t.Plain("//1. Element");
    const WingElement& first = w.Elements[0];
    t.Real(first.Chord, "Elementtiefe [m]");
    t.Real(first.AngleOfAttack, "Anstellwinkel [" DEG "]");
    t.Real(first.FlapChord, "Klappentiefe [m]");
    t.Real(first.MaxDeflection, "maximaler Ausschlag [" DEG "]");
    t.Int(first.Channel, "Kanal");
    for (int k = 2; k <= strips; ++k) {
        const WingElement& e = w.Elements[k - 1];
        t.Plain("//" + std::to_string(k) + ". Element");
        t.Real(e.RelativeStart, "relative Startposition [-]");
        t.Real(e.Chord, "Elementtiefe [m]");
        t.Real(e.AngleOfAttack, "Anstellwinkel [" DEG "]");
        t.Real(e.FlapChord, "Klappentiefe [m]");
        t.Real(e.MaxDeflection, "maximaler Ausschlag [" DEG "]");
        t.Int(e.Channel, "Kanal");
    }
}

void WritePolar(ParText& t, const Polar& p, int number, bool numbered)
{
    t.Blank();
    if (numbered)
        t.Plain("//Polare Nr. " + std::to_string(number));
    // The count written is the count of rows that follow, also for a damaged record.
    const int rows = UsedSlots(p.RowCount, MaxPolarPoints);
    t.Int(rows, "Anzahl Werte");
    for (int i = 0; i < rows; ++i)
        t.Reals({p.Alpha[i], p.Ca[i], p.Cw[i], p.Cm[i]}, "Anstellwinkel [Grad], ca , cw, cm");
    t.Real(p.LowerStall, "Anstellwinkel [Grad] bei unterem Str" OE "mungsabriss");
    t.Real(p.UpperStall, "Anstellwinkel [Grad] bei oberem Str" OE "mungsabriss");
    t.Real(p.Hysteresis, "Abrisshysterese [Grad]");
}


std::string ErrnoText(int err) { return std::strerror(err); }

[[noreturn]] void WriteError(const std::string& parPath, const std::string& reason)
{
    throw EParFileError("Error: Could not write file " + parPath + "\r\n" + reason);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int (*LinkFile)(const char*, const char*) = ::link;

// The file a path names once every symbolic link on the way is followed, so
// that saving through a link updates the file it points to (and keeps the
// backup beside that file) instead of replacing the link. A link that
// points nowhere yet names the file to be made.
std::string FollowLinks(const std::string& parPath, const std::string& reportedPath)
{
    std::string path = parPath;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        if (hops == 40)
            WriteError(reportedPath, ErrnoText(ELOOP));
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            WriteError(reportedPath, ErrnoText(errno));
        target.resize(static_cast<std::size_t>(n));
        path = !target.empty() && target[0] == '/' ? target : FolderOf(path) + "/" + target;
    }
}

// Copies the bytes of from into a new file to; false (and no file to)
// when that fails, with errno set.
bool CopyFile(const std::string& from, const std::string& to, mode_t mode)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        errno = err;
        return false;
    }
    char buf[1 << 16];
    ssize_t n = 0;
    bool ok = true;
    while (ok && (n = ::read(in, buf, sizeof buf)) > 0)
        ok = WriteAll(out, std::string_view(buf, static_cast<std::size_t>(n)));
    ok = ok && n == 0 && ::fsync(out) == 0;
    int err = errno;
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    ::close(in);
    if (!ok)
        ::unlink(to.c_str());
    errno = err;
    return ok;
}

// Keeps the previous version as the backup, unless a backup is already
// there. A hard link leaves the current file in place until the new one
// replaces it; where links cannot be made the bytes are copied. A backup
// that cannot be made stops the save: replacing the file then would lose
// the previous version without a word.
void MakeBackup(const std::string& target, const struct stat& old, const std::string& bakPath,
                const std::string& reportedPath)
{
    struct stat bak {};
    if (::lstat(bakPath.c_str(), &bak) == 0) {
        struct stat followed {};
        if (::stat(bakPath.c_str(), &followed) == 0 && S_ISREG(followed.st_mode))
            return;  // the first backup stays
        WriteError(reportedPath, "The previous version cannot be kept: " + bakPath +
                                     " is in the way (a folder, a link that points nowhere, or no file at all).");
    }
    if (LinkFile(target.c_str(), bakPath.c_str()) == 0)
        return;
    if (!CopyFile(target, bakPath, old.st_mode & 07777))
        WriteError(reportedPath, "The previous version cannot be kept as " + bakPath + ": " + ErrnoText(errno));
}

// Gives tmpPath one short name beside the target after another until take
// gets one, which it tells by returning true. A name in the way (errno
// EEXIST) is passed over, up to 100 of them; any other failure ends the
// tries. Whether take got a name; when not, errno says why.
template <typename Take>
bool TakeTemporaryName(const std::string& folder, std::string& tmpPath, Take take)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "/.kx%x-%x.tmp", static_cast<unsigned>(::getpid()) & 0xFFFFFu,
                      counter++ & 0xFFFu);
        tmpPath = folder + name;
        if (take(tmpPath))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// A file this short a name beside the target, made anonymously where the
// file system allows (nothing is left behind if the save is interrupted)
// and given a name only at the end. Names a temporary file made the old way
// in tmpPath, or leaves it empty for an anonymous one.
int CreateTemporary(const std::string& folder, std::string& tmpPath)
{
    tmpPath.clear();
#ifdef O_TMPFILE
    // Naming it later goes through /proc; without /proc, the old way.
    if (::access("/proc/self/fd", X_OK) == 0) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
    }
#endif
    int fd = -1;
    TakeTemporaryName(folder, tmpPath, [&fd](const std::string& path) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0;
    });
    return fd;
}

int LinkAnonymous(int fd, const char* path)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

ParFolderCalls g_folder;

int FsyncFolder(int fd) { return g_folder.fsyncFolder ? g_folder.fsyncFolder(fd) : ::fsync(fd); }
int RenameFile(const char* from, const char* to) { return g_folder.rename ? g_folder.rename(from, to) : ::rename(from, to); }
int UnlinkFile(const char* path) { return g_folder.unlink ? g_folder.unlink(path) : ::unlink(path); }

// Gives an anonymous temporary file the name tmpPath (short, beside the
// target) so that it can be renamed over the target.
bool NameTemporary(int fd, const std::string& folder, std::string& tmpPath)
{
    const auto name = g_folder.nameTemporary ? g_folder.nameTemporary : LinkAnonymous;
    return TakeTemporaryName(folder, tmpPath, [&](const std::string& path) { return name(fd, path.c_str()) == 0; });
}

// Removes the temporary file after a failure. When even that fails (the
// folder turned read-only) the message must say what was left behind.
std::string RemoveTemporary(const std::string& tmpPath)
{
    if (tmpPath.empty() || UnlinkFile(tmpPath.c_str()) == 0 || errno == ENOENT)
        return {};
    return "\r\nThe unfinished file " + tmpPath + " could not be removed: " + ErrnoText(errno);
}

}  // namespace

std::string CommentLine(std::string_view valueText, std::string_view comment)
{
    std::string line(valueText);
    if (line.size() < CommentColumn)
        line.append(CommentColumn - line.size(), ' ');
    else if (line.size() > CommentColumn)
        line += ' ';  // a long value stays whole; the blank keeps the comment readable
    line += "//";
    line.append(comment);
    return line;
}

std::string FloatText(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";

    // The shortest text that reads back as this double rounds at the fifth
    // digit exactly like the double itself, unless its tail is a lone 5: then
    // the exact digits decide, and halves go away from zero.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    std::size_t ePos = s.find('e');
    // Subnormal doubles carry too few bits for the shortest text to stand in
    // for their value.
    if ((ePos == 7 && s[6] == '5') || std::fabs(value) < std::numeric_limits<double>::min()) {
        res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 30);
        s = std::string_view(buf, static_cast<std::size_t>(res.ptr - buf));
        ePos = s.find('e');
    }
    // s is "d[.ddd]e[+-]xx"
    int exponent = 0;
    std::from_chars(s.data() + ePos + 1 + (s[ePos + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
    const std::string_view fraction = ePos > 2 ? s.substr(2, ePos - 2) : std::string_view();
    long mantissa = s[0] - '0';
    for (std::size_t i = 0; i < 4; ++i)
        mantissa = mantissa * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    if (fraction.size() > 4 && fraction[4] >= '5')
        ++mantissa;
    if (mantissa == 100000) {
        mantissa = 10000;
        ++exponent;
    }
    // Rounding up the largest doubles would give a text beyond the double
    // range, which reads back as no number at all.
    if (exponent == 308 && mantissa > 17976)
        mantissa = 17976;
    std::string d = std::to_string(mantissa);
    while (d.size() > 1 && d.back() == '0')
        d.pop_back();

    std::string out = value < 0 ? "-" : "";
    if (exponent >= -4 && exponent <= 4) {
        if (exponent >= 0) {
            const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
            if (d.size() <= intDigits) {
                out += d;
                out.append(intDigits - d.size(), '0');
            } else {
                out += d.substr(0, intDigits);
                out += '.';
                out += d.substr(intDigits);
            }
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += d;
        }
    } else {
        out += d[0];
        if (d.size() > 1) {
            out += '.';
            out += d.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return out;
}

std::string ParFileText(const TModelData& m)
{
    ParText t;
    t.Plain("VERSION 1.0");
    t.Blank();

    if (!m.Info.empty()) {
        const std::string& first = m.Info[0];
        // A first line that starts like a token would merge with the keyword.
        const bool needsBlank = !first.empty() && std::string_view(" ,;\t/").find(first[0]) == std::string_view::npos;
        t.Plain((needsBlank ? "INFO " : "INFO") + first);
        for (std::size_t i = 1; i < m.Info.size(); ++i)
            t.Plain(m.Info[i]);
        t.Plain(InfoBlockEnd);
        t.Blank();
    }

    t.Commented("AIRPLANE", "Fl" AE "chenmodell");
    t.Blank();
    t.Commented("MAIN", "allgemeine Daten");
    t.Blank();
    t.Real(m.Mass, "Masse des Modells [kg]");
    t.Real(m.Ixx, "Tr" AE "gheitsmoment um die Querachse (Ixx) [kg*m^2]");
    t.Real(m.Iyy, "Tr" AE "gheitsmoment um die L" AE "ngsachse (Iyy) [kg*m^2]");
    t.Real(m.Izz, "Tr" AE "gheitsmoment um die Hochachse (Izz) [kg*m^2]");
    t.Real(m.ProductOfInertia, "Deviationsmoment (Ixz) [kg*m^2]");
    t.Vector(m.CenterOfGravity, "Position des Schwerpunktes [m]");
    t.Real(m.GroundHeight, "Flugzeugh" OE "he (0-Punkt " UE "ber Boden - f" UE "r Initialisieren) [m]");

    if (const int n = UsedSlots(m.MotorCount, MaxMotors); n >= 1) {
        t.Blank();
        t.Commented("MOTOR", "Motor(en)");
        for (int i = 0; i < n; ++i)
            WriteMotor(t, m.Motors[i]);
    }
    if (const int n = UsedSlots(m.WingCount, MaxWings); n >= 1) {
        t.Blank();
        t.Commented("WING", "Fl" AE "chen");
        for (int i = 0; i < n; ++i)
            WriteWing(t, m.Wings[i], i + 1);
    }
    if (const int n = UsedSlots(m.FuselageCount, MaxFuselages); n >= 1) {
        t.Blank();
        t.Plain("FUSELAGE");
        for (int i = 0; i < n; ++i) {
            const Fuselage& f = m.Fuselages[i];
            t.Blank();
            t.Vector(f.Position, "Position [m]");
            t.Vector(f.YDirection, "ey");
            t.Int(f.PolarNumber, "Polare (Nr.)");
            t.Real(f.ReferenceArea, "Referenzfl" AE "che [m^2]");
            t.Real(f.ReferenceLength, "Referenzl" AE "nge [m]");
            t.Int(f.PropwashMotor, "Fl" AE "chenanstr" OE "mung durch Motor: Motornummer (0=kein)");
        }
    }
    if (const int n = UsedSlots(m.DragCount, MaxDragElements); n >= 1) {
        t.Blank();
        t.Plain("DRAG");
        for (int i = 0; i < n; ++i) {
            const DragElement& d = m.DragElements[i];
            t.Blank();
            t.Vector(d.Position, "Position [m]");
            t.Real(d.ReferenceArea, "Referenzfl" AE "che [m^2]");
            t.Real(d.DragCoefficient, "cw");
            t.Int(d.Channel, "Kanal (0=kein)");
        }
    }
    if (const int n = UsedSlots(m.PolarCount, MaxPolars); n >= 1) {
        t.Blank();
        t.Plain("POLAR");
        for (int i = 0; i < n; ++i)
            WritePolar(t, m.Polars[i], i + 1, n > 1);
    }
    if (const int n = UsedSlots(m.PointCount, MaxCollisionPoints); n >= 1) {
        t.Blank();
        t.Commented("POINT", "Gleitpunkte");
        for (int i = 0; i < n; ++i) {
            const CollisionPoint& c = m.CollisionPoints[i];
            t.Blank();
            t.Vector(c.Position, "Position [m]");
            t.Real(c.SpringConstant, "Federkonstante [N/m]");
            t.Real(c.Damping, "D" AE "mpfung [N*s/m]");
            t.Real(c.BreakingForce, "Bruchkraft [N]");
            t.Real(c.Friction, "Reibungskoeffizient [-]");
        }
    }
    if (const int n = UsedSlots(m.WheelCount, MaxWheels); n >= 1) {
        t.Blank();
        t.Commented("WHEEL", "Fahrwerkspunkte (R" AE "der)");
        for (int i = 0; i < n; ++i) {
            const Wheel& w = m.Wheels[i];
            t.Blank();
            t.Vector(w.Position, "Position [m]");
            t.Real(w.SpringConstant, "Federkonstante [N/m]");
            t.Real(w.Damping, "D" AE "mpfung [N*s/m]");
            t.Real(w.BreakingForce, "Bruchkraft [N]");
            t.Vector(w.Axis, "Achsvektor");
            t.Real(w.FrictionAlong, "Reibungskoeffizient in Spurrichtung [-]");
            t.Real(w.FrictionAcross, "Reibungskoeffizient quer zur Spurrichtung [-]");
            t.Int(w.Channel, "Kanal");
            t.Real(w.MaxDeflection, "maximaler Ausschlag [" DEG "]");
        }
    }
    if (m.Hook.Present) {
        t.Blank();
        t.Commented("HOOK", "Hochstarthaken");
        t.Blank();
        t.Vector(m.Hook.Position, "Position [m]");
    }
    if (const int n = UsedSlots(m.VMixerCount, MaxVMixers); n >= 1) {
        t.Blank();
        t.Commented("VMIX", "V-Mischer");
        t.Plain("// out1 = c1 * in1 + c2 * in2");
        t.Plain("// out2 = c1 * in1 - c2 * in2");
        for (int i = 0; i < n; ++i) {
            const VMixer& v = m.VMixers[i];
            t.Blank();
            t.Commented(std::to_string(v.In1) + " " + std::to_string(v.In2), "Input-Kan" AE "le (in1, in2)");
            t.Commented(std::to_string(v.Out1) + " " + std::to_string(v.Out2), "Output-Kan" AE "le (out1, out2)");
            t.Real(v.C1, "Verst" AE "rkungsfaktor c1");
            t.Real(v.C2, "Verst" AE "rkungsfaktor c2");
        }
    }
    return t.Take();
}

std::string ChangeFileExt(const std::string& path, std::string_view extension)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    const std::string stem = (dot == std::string::npos || dot < nameStart) ? path : path.substr(0, dot);
    return stem + std::string(extension);
}

std::string ParPathFor(const std::string& path)
{
    // A file made on a system that ignores case may be "GLIDER.PAR": it is
    // written back under its own name.
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && path.size() - dot == 4) {
        std::string ext = path.substr(dot + 1);
        for (char& c : ext)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (ext == "par")
            return path;
    }
    return ChangeFileExt(path, ".par");
}

std::string WriteParFile(const std::string& path, const TModelData& m, const ParWriteOptions& options)
{
    const std::string parPath = ParPathFor(path);
    std::string text;
    try {
        text = ParFileText(m);
    } catch (const EParFileError& e) {
        WriteError(parPath, e.what());
    }

    const std::string target = FollowLinks(parPath, parPath);
    const std::string bakPath = ChangeFileExt(target, ".bak");
    const std::string folder = FolderOf(target);
    struct stat old {};
    const bool hadFile = ::stat(target.c_str(), &old) == 0;
    if (hadFile && !S_ISREG(old.st_mode))
        WriteError(parPath, target + " is not a file but a folder, a device or a pipe.");
    if (hadFile && !options.replaceReadOnly &&
        ((old.st_mode & 0222) == 0 || (::access(target.c_str(), W_OK) != 0 && errno == EACCES)))
        throw EParFileReadOnly("Error: Could not write file " + parPath + "\r\n" + FileTitleOf(target) +
                               " is read-only.");

    // The new text goes to a temporary file beside the target and replaces it
    // only when complete: a full disk or a missing folder never costs the old file.
    std::string tmpPath;
    const int fd = CreateTemporary(folder, tmpPath);
    if (fd < 0) {
        // The folder is what refused: it is missing, read-only or not ours.
        WriteError(parPath, "No file can be made in the folder " + folder + ": " + ErrnoText(errno));
    }
    int err = 0;
    if (!WriteAll(fd, text))
        err = errno;
    else if (::fsync(fd) != 0)
        err = errno;
    if (err == 0 && hadFile) {
        // Keep the file's owner, group and permissions where the system
        // lets us (root can; others keep at least the permissions). Not
        // worth failing the save over.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    }
    // The backup comes before the temporary file gets a name: where files
    // can be made without one, a save that stops here leaves nothing behind.
    if (err == 0 && hadFile) {
        try {
            MakeBackup(target, old, bakPath, parPath);
        } catch (const EParFileError& e) {
            ::close(fd);
            throw EParFileError(e.what() + RemoveTemporary(tmpPath));
        }
    }
    if (err == 0 && tmpPath.empty() && !NameTemporary(fd, folder, tmpPath)) {
        err = errno;
        tmpPath.clear();  // the name was not taken
    }
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        WriteError(parPath, ErrnoText(err) + RemoveTemporary(tmpPath));

    if (RenameFile(tmpPath.c_str(), target.c_str()) != 0) {
        const int renameErr = errno;
        WriteError(parPath, ErrnoText(renameErr) + RemoveTemporary(tmpPath));
    }
    // The rename reaches the disk with the folder; until then a power cut
    // may bring the old file back.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 || FsyncFolder(dirFd) != 0) {
        const int syncErr = errno;
        if (dirFd >= 0)
            ::close(dirFd);
        throw EParFileNotDurable("Error: " + parPath + " was saved, but the folder " + folder +
                                 " could not be written to disk: " + ErrnoText(syncErr) +
                                 "\r\nThe new file may not survive a power cut.");
    }
    ::close(dirFd);
    return parPath;
}

void SetParLinkForTesting(int (*link)(const char*, const char*)) { LinkFile = link ? link : ::link; }

void SetParFolderCallsForTesting(const ParFolderCalls& calls) { g_folder = calls; }
