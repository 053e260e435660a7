// Makes the sample sounds and the sound test fixtures: small synthesised
// effects, a music loop and an ambient loop, encoded as Ogg Vorbis. The output
// is the same on every run, so the committed files can be made again.
//
//   soundgen <repository root>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// One sample of one channel at time t (seconds) of a sound lasting `length`.
using Synth = std::function<double(double t, double length, int channel)>;

struct SoundSpec
{
    const char* path;
    int rate;
    int channels;
    double seconds;
    float quality;
    Synth synth;
};

// A small deterministic noise source (xorshift), reset per sound.
uint32_t gNoise = 1;
double Noise()
{
    gNoise ^= gNoise << 13;
    gNoise ^= gNoise >> 17;
    gNoise ^= gNoise << 5;
    return (gNoise / 4294967295.0) * 2.0 - 1.0;
}

double Sine(double hz, double t)
{
    return std::sin(2.0 * kPi * hz * t);
}

// Attack and release in seconds, so every sound starts and ends at silence.
double Envelope(double t, double length, double attack, double release)
{
    double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    double r = release > 0 ? std::min(1.0, (length - t) / release) : 1.0;
    return std::max(0.0, std::min(a, r));
}

double Note(int semitonesFromA4)
{
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

std::vector<SoundSpec> Sounds()
{
    std::vector<SoundSpec> list;
    // Effects: mono and stereo, 44.1 kHz and 22.05 kHz.
    list.push_back({"assets/audio/sound/click.ogg", 22050, 1, 0.12, 0.0f, [](double t, double len, int) {
                        return 0.6 * Sine(1800.0, t) * Envelope(t, len, 0.002, 0.1);
                    }});
    list.push_back({"assets/audio/sound/found.ogg", 44100, 2, 0.6, 0.0f,
                    [](double t, double len, int ch)
                    {
                        double hz = t < 0.2 ? Note(3) : (t < 0.4 ? Note(7) : Note(10));
                        double pan = ch == 0 ? 1.0 - t / len : t / len;
                        return 0.5 * Sine(hz, t) * Envelope(t, len, 0.01, 0.15) * (0.4 + 0.6 * pan);
                    }});
    list.push_back({"assets/audio/sound/miss.ogg", 22050, 1, 0.4, 0.0f,
                    [](double t, double len, int)
                    {
                        double hz = 220.0 - 120.0 * t / len;
                        return 0.5 * Sine(hz, t) * Envelope(t, len, 0.005, 0.2);
                    }});
    list.push_back({"assets/audio/sound/caught.ogg", 44100, 2, 0.9, 0.0f,
                    [](double t, double len, int ch)
                    {
                        double hz = ch == 0 ? Note(-12) : Note(-11);
                        return 0.45 * (Sine(hz, t) + 0.3 * Sine(hz * 3.0, t)) * Envelope(t, len, 0.01, 0.4);
                    }});
    list.push_back({"assets/audio/sound/hint.ogg", 44100, 1, 1.0, 0.0f,
                    [](double t, double len, int)
                    {
                        double shimmer = 0.5 + 0.5 * Sine(6.0, t);
                        return 0.4 * (Sine(Note(15), t) + 0.5 * Sine(Note(22), t)) * shimmer *
                               Envelope(t, len, 0.05, 0.5);
                    }});
    // A music loop: an arpeggio whose notes each fade out, so the loop joins.
    list.push_back({"assets/audio/music/mainmenu_bgm.ogg", 44100, 2, 6.0, -0.1f,
                    [](double t, double, int ch)
                    {
                        static const int kNotes[] = {-9, -5, -2, 3, -7,  -3, 0,  5,
                                                     -9, -5, -2, 3, -10, -5, -1, 2};
                        const double step = 6.0 / 16;
                        int index = static_cast<int>(t / step) % 16;
                        double local = t - index * step;
                        double hz = Note(kNotes[index]);
                        double bass = Note(kNotes[(index / 4) * 4] - 24);
                        double tone = 0.35 * Sine(hz, t) * Envelope(local, step, 0.01, step * 0.8);
                        double low = 0.25 * Sine(bass, t);
                        return ch == 0 ? tone + low * 0.8 : tone * 0.8 + low;
                    }});
    // The city map's loop: a low hum of a station hall under slow, far-off
    // chimes, quiet enough to lie under the heroine's thoughts.
    list.push_back({"assets/audio/music/subwaystation_ambientloop.ogg", 22050, 2, 8.0, -0.1f,
                    [](double t, double len, int ch)
                    {
                        static const int kChimes[] = {-2, 5, 3, -5};
                        const double step = len / 4;
                        int index = static_cast<int>(t / step) % 4;
                        double local = t - index * step;
                        double hum = 0.18 * Sine(Note(-33), t) + 0.08 * Sine(Note(-21), t);
                        double chime = 0.16 * Sine(Note(kChimes[index]), t) * Envelope(local, step, 0.02, step * 0.9);
                        return ch == 0 ? hum + chime : hum + chime * 0.7;
                    }});
    // An ambient loop: soft noise that swells and falls over its length.
    list.push_back({"assets/audio/ambient/rain.ogg", 22050, 2, 4.0, -0.1f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.85 * low + 0.15 * Noise();
                        return 0.3 * low * (0.6 + 0.4 * Sine(1.0 / len, t) * Sine(1.0 / len, t));
                    }});
    // The HUD's interface sounds: short, mono, 22.05 kHz.
    auto blip = [](double hz, double sweep, double level)
    {
        return [=](double t, double len, int)
        { return level * Sine(hz + sweep * t / len, t) * Envelope(t, len, 0.002, len * 0.6); };
    };
    list.push_back({"assets/audio/sound/clickselect1.ogg", 22050, 1, 0.1, 0.0f, blip(1200.0, -300.0, 0.55)});
    list.push_back({"assets/audio/sound/mouseover.ogg", 22050, 1, 0.06, 0.0f, blip(2400.0, 400.0, 0.25)});
    // The main menu's play and quit buttons: a rising two-note chime and a
    // falling one.
    auto chime = [](double first, double second, double level)
    {
        return [=](double t, double len, int)
        {
            double hz = t < len / 2 ? first : second;
            double local = t < len / 2 ? t : t - len / 2;
            return level * (Sine(hz, t) + 0.3 * Sine(hz * 2, t)) * Envelope(local, len / 2, 0.004, len * 0.3);
        };
    };
    list.push_back({"assets/audio/sound/playbutton.ogg", 22050, 1, 0.36, 0.0f, chime(660.0, 990.0, 0.4)});
    list.push_back({"assets/audio/sound/quitbutton.ogg", 22050, 1, 0.36, 0.0f, chime(660.0, 440.0, 0.4)});
    list.push_back({"assets/audio/sound/clicktab.ogg", 22050, 1, 0.09, 0.0f, blip(700.0, 500.0, 0.5)});
    list.push_back({"assets/audio/sound/clickobject_error.ogg", 22050, 1, 0.3, 0.0f,
                    [](double t, double len, int)
                    {
                        // Two low buzzes.
                        double gate = t < 0.12 || t > 0.17 ? 1.0 : 0.0;
                        return 0.45 * gate * (Sine(150.0, t) + 0.4 * Sine(450.0, t)) *
                               Envelope(t, len, 0.005, 0.05);
                    }});
    list.push_back({"assets/audio/sound/clickbattery.ogg", 22050, 1, 0.35, 0.0f,
                    [](double t, double len, int)
                    {
                        // A rising charge-up.
                        double hz = 300.0 + 1500.0 * t / len;
                        return 0.4 * Sine(hz, t) * Envelope(t, len, 0.01, 0.08);
                    }});
    list.push_back({"assets/audio/sound/hint_full.ogg", 22050, 1, 0.5, 0.0f,
                    [](double t, double len, int)
                    {
                        double hz = t < 0.15 ? Note(12) : Note(19);
                        return 0.4 * (Sine(hz, t) + 0.3 * Sine(hz * 2.0, t)) * Envelope(t, len, 0.005, 0.3);
                    }});
    list.push_back({"assets/audio/sound/bellcounter_slideout.ogg", 22050, 1, 0.3, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.7 * low + 0.3 * Noise();
                        return 0.35 * low * Envelope(t, len, 0.05, 0.15) +
                               0.2 * Sine(Note(14), t) * Envelope(t, len, 0.2, 0.1);
                    }});
    list.push_back({"assets/audio/sound/bellcounter_slidein.ogg", 22050, 1, 0.3, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.7 * low + 0.3 * Noise();
                        return 0.35 * low * Envelope(t, len, 0.02, 0.2);
                    }});
    list.push_back({"assets/audio/sound/congratulation2.ogg", 44100, 2, 1.2, 0.0f,
                    [](double t, double len, int ch)
                    {
                        // A bell arpeggio, one note after another across the channels.
                        static const int kNotes[] = {3, 7, 10, 15};
                        int index = std::min(3, static_cast<int>(t / 0.15));
                        double local = t - index * 0.15;
                        double hz = Note(kNotes[index]);
                        double ring = std::exp(-4.0 * local);
                        double pan = ch == 0 ? 1.0 - index / 4.0 : 0.25 + index / 4.0;
                        return 0.4 * (Sine(hz, t) + 0.5 * Sine(hz * 2.76, t)) * ring * pan *
                               Envelope(t, len, 0.005, 0.2);
                    }});
    // The tutorial overlay: a popup's rising two-note chime, and the speech
    // bubble's press and release clicks.
    list.push_back({"assets/audio/sound/popup.ogg", 44100, 1, 0.45, 0.0f,
                    [](double t, double len, int)
                    {
                        double hz = t < 0.12 ? Note(7) : Note(14);
                        return 0.45 * (Sine(hz, t) + 0.25 * Sine(hz * 2.0, t)) * Envelope(t, len, 0.005, 0.3);
                    }});
    list.push_back({"assets/audio/sound/click_generic.ogg", 22050, 1, 0.08, 0.0f, blip(1500.0, -320.0, 0.5)});
    list.push_back({"assets/audio/sound/click_select1.ogg", 22050, 1, 0.1, 0.0f, blip(900.0, 300.0, 0.5)});
    // The hidden-object scene. A found object rings a small bell; each further
    // object of a chain rings the next, higher one, so a chain climbs a chord.
    auto bell = [](int semitones, double level)
    {
        return [=](double t, double len, int)
        {
            double hz = Note(semitones);
            double ring = std::exp(-7.0 * t);
            return level * (Sine(hz, t) + 0.45 * Sine(hz * 2.76, t) * std::exp(-9.0 * t) + 0.2 * Sine(hz * 5.4, t)) *
                   ring * Envelope(t, len, 0.002, 0.08);
        };
    };
    list.push_back({"assets/audio/sound/clickobject_correct1.ogg", 44100, 1, 0.7, 0.0f, bell(15, 0.4)});
    list.push_back({"assets/audio/sound/clickobject_correct2.ogg", 44100, 1, 0.7, 0.0f, bell(19, 0.4)});
    list.push_back({"assets/audio/sound/clickobject_correct3.ogg", 44100, 1, 0.7, 0.0f, bell(22, 0.38)});
    list.push_back({"assets/audio/sound/clickobject_correct4.ogg", 44100, 1, 0.7, 0.0f, bell(27, 0.36)});
    list.push_back({"assets/audio/sound/clickobject_correct5.ogg", 44100, 1, 0.7, 0.0f, bell(31, 0.34)});
    // A chain is committed: the chord's notes run up quickly over a crackle of
    // static, as the lightning bolt flies to the power reserve.
    list.push_back({"assets/audio/sound/clickobject_combo.ogg", 44100, 2, 1.0, 0.0f,
                    [](double t, double len, int ch)
                    {
                        static const int kNotes[] = {15, 19, 22, 27, 31};
                        int index = std::min(4, static_cast<int>(t / 0.06));
                        double local = t - index * 0.06;
                        double hz = Note(kNotes[index]);
                        double tone = 0.3 * (Sine(hz, t) + 0.3 * Sine(hz * 2.0, t)) * std::exp(-3.0 * local);
                        double crackle = Noise() * (Noise() > 0.7 ? 1.0 : 0.1) * std::exp(-5.0 * t);
                        double pan = ch == 0 ? 1.0 - t / len * 0.5 : 0.5 + t / len * 0.5;
                        return (tone * pan + 0.18 * crackle) * Envelope(t, len, 0.003, 0.3);
                    }});
    // An object flies into the inventory: a short rising whoosh ending in a tick.
    list.push_back({"assets/audio/sound/clickobject_inventory.ogg", 22050, 1, 0.45, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.6 * low + 0.4 * Noise();
                        double whoosh = low * std::sin(kPi * std::min(1.0, t / 0.35));
                        double tick = t > 0.35 ? Sine(1600.0, t) * std::exp(-40.0 * (t - 0.35)) : 0.0;
                        return (0.3 * whoosh + 0.4 * tick) * Envelope(t, len, 0.01, 0.05);
                    }});
    list.push_back({"assets/audio/sound/selectobject_inventory.ogg", 22050, 1, 0.12, 0.0f, blip(1000.0, 600.0, 0.5)});
    // A story popup opens: a rustle of paper under a low, warm chord.
    list.push_back({"assets/audio/sound/evidencepopup.ogg", 44100, 1, 0.9, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.5 * low + 0.5 * Noise();
                        double rustle = low * std::exp(-8.0 * t) * (0.6 + 0.4 * Sine(23.0, t));
                        double chord = Sine(Note(-5), t) + 0.7 * Sine(Note(-1), t) + 0.5 * Sine(Note(2), t);
                        return (0.25 * rustle + 0.16 * chord * std::exp(-2.5 * t)) * Envelope(t, len, 0.01, 0.3);
                    }});
    // The miss penalty, looped while the heroine rests: a slow, drowsy hum
    // whose wobble completes whole cycles, so the loop joins.
    list.push_back({"assets/audio/sound/penalty_loop.ogg", 22050, 1, 2.0, -0.1f,
                    [](double t, double len, int)
                    {
                        double wobble = 0.5 + 0.5 * Sine(1.0 / len, t - len / 4);
                        return 0.28 * (Sine(Note(-17), t) + 0.35 * Sine(Note(-10), t)) * wobble;
                    }});
    // The scene is complete: a rising fanfare of four notes and a held chord.
    list.push_back({"assets/audio/sound/congratulation1.ogg", 44100, 2, 1.6, 0.0f,
                    [](double t, double len, int ch)
                    {
                        static const int kNotes[] = {3, 7, 10, 15};
                        double chord = 0.0;
                        for (int i = 0; i < 4; ++i)
                        {
                            double start = i * 0.12;
                            if (t >= start)
                            {
                                double hz = Note(kNotes[i]);
                                chord += (Sine(hz, t) + 0.3 * Sine(hz * 2.0, t)) * std::exp(-1.6 * (t - start));
                            }
                        }
                        double pan = ch == 0 ? 0.9 : 1.0;
                        return 0.2 * chord * pan * Envelope(t, len, 0.005, 0.4);
                    }});
    // Through a door into the next room and back: the latch, a creak, and the
    // door falling to.
    auto door = [](double creakFrom, double creakTo)
    {
        return [=](double t, double len, int)
        {
            static double low = 0.0;
            low = 0.5 * low + 0.5 * Noise();
            double latch = t < 0.04 ? low * 0.6 + 0.4 * Sine(2200.0, t) : 0.0;
            double phase = (t - 0.05) / 0.45;
            double creak = t > 0.05 && t < 0.5
                               ? Sine(creakFrom + (creakTo - creakFrom) * phase, t) * (0.5 + 0.5 * Sine(31.0, t)) *
                                     std::sin(kPi * phase)
                               : 0.0;
            double thud = t > 0.52 ? Sine(70.0, t) * std::exp(-18.0 * (t - 0.52)) : 0.0;
            return (0.35 * latch + 0.12 * creak + 0.5 * thud) * Envelope(t, len, 0.002, 0.08);
        };
    };
    list.push_back({"assets/audio/sound/tavapt_clicktoenter_bathroom.ogg", 22050, 1, 0.75, 0.0f, door(380.0, 520.0)});
    list.push_back({"assets/audio/sound/tavapt_clicktoexit_bathroom.ogg", 22050, 1, 0.75, 0.0f, door(520.0, 360.0)});
    // The object list: a pencil scratching out an entry, a click on an entry
    // and the mouse passing over one.
    list.push_back({"assets/audio/sound/pencilcrossoff.ogg", 22050, 1, 0.5, 0.0f,
                    [](double t, double len, int)
                    {
                        static double high = 0.0;
                        double n = Noise();
                        high = n - 0.6 * high;
                        return 0.3 * high * (0.55 + 0.45 * Sine(14.0, t)) * Envelope(t, len, 0.02, 0.1);
                    }});
    list.push_back({"assets/audio/sound/clicklistitem.ogg", 22050, 1, 0.1, 0.0f, blip(1100.0, 200.0, 0.5)});
    list.push_back({"assets/audio/sound/mouseover2.ogg", 22050, 1, 0.05, 0.0f, blip(2000.0, 300.0, 0.2)});
    // The study's locked box opens: the key turns with two dry clicks of the
    // lock, then the lid lifts with a short, high creak.
    list.push_back({"assets/audio/sound/boxunlock.ogg", 22050, 1, 0.7, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.4 * low + 0.6 * Noise();
                        double click = 0.0;
                        for (double at : {0.02, 0.16})
                            if (t >= at && t < at + 0.03)
                                click += (0.7 * low + 0.5 * Sine(3100.0, t)) * std::exp(-120.0 * (t - at));
                        double phase = (t - 0.28) / 0.36;
                        double creak = t > 0.28 && t < 0.64 ? Sine(780.0 + 260.0 * phase, t) *
                                                                  (0.5 + 0.5 * Sine(42.0, t)) * std::sin(kPi * phase)
                                                            : 0.0;
                        return (0.5 * click + 0.18 * creak) * Envelope(t, len, 0.001, 0.05);
                    }});
    // Thunder over the study as the scene opens: a crack, then a long rumble
    // of filtered noise that rolls away.
    list.push_back({"assets/audio/sound/thunder.ogg", 22050, 2, 3.5, -0.1f,
                    [](double t, double len, int ch)
                    {
                        static double low[2] = {0.0, 0.0};
                        static double lower[2] = {0.0, 0.0};
                        low[ch] = 0.96 * low[ch] + 0.04 * Noise();
                        lower[ch] = 0.9 * lower[ch] + 0.1 * low[ch];
                        double crack = t < 0.25 ? Noise() * std::exp(-14.0 * t) : 0.0;
                        double roll = 0.6 + 0.4 * Sine(1.7, t + ch * 0.2) * Sine(0.9, t);
                        double rumble = lower[ch] * 6.0 * roll * std::exp(-0.8 * t) * std::min(1.0, t / 0.15);
                        return (0.35 * crack + 0.8 * rumble) * Envelope(t, len, 0.002, 0.8);
                    }});
    // The options screen: a voice sample at the voice level (a gliding,
    // syllable-gated hum in the register of speech) and a short music cue at
    // the music level (a rising major chord).
    list.push_back({"assets/audio/voice/tavelin_hallix/dia_g_v_ialreadytoldcops_v_03.ogg", 22050, 1, 1.6, 0.0f,
                    [](double t, double len, int)
                    {
                        double syllable = 0.5 + 0.5 * Sine(4.5, t);
                        double hz = 210.0 + 40.0 * Sine(1.3, t);
                        double voiced = Sine(hz, t) + 0.5 * Sine(hz * 2.0, t) + 0.25 * Sine(hz * 3.0, t);
                        return 0.3 * voiced * syllable * Envelope(t, len, 0.03, 0.2);
                    }});
    list.push_back({"assets/audio/music/musicslidercue.ogg", 44100, 2, 1.5, 0.0f,
                    [](double t, double len, int ch)
                    {
                        static const int kChord[] = {-9, -5, -2, 3};
                        double sum = 0.0;
                        for (int i = 0; i < 4; ++i)
                            if (t >= i * 0.12)
                                sum += Sine(Note(kChord[i]), t) * Envelope(t - i * 0.12, len - i * 0.12, 0.01, 0.6);
                        return (ch == 0 ? 0.2 : 0.17) * sum;
                    }});
    // The patrol outside the study: heavy steps on floorboards coming nearer
    // (a loop of four), the same steps lighter and muffled going away (a
    // loop of four), a low warning sting as they start, and three knocks on
    // the door when they arrive.
    auto steps = [](double period, double weight, double muffle)
    {
        return [=](double t, double len, int)
        {
            static double low = 0.0;
            low = muffle * low + (1.0 - muffle) * Noise();
            double since = std::fmod(t, period);
            // Heel, then the sole a moment later.
            double heel = Sine(95.0, since) * std::exp(-30.0 * since);
            double sole = since > 0.07 ? low * std::exp(-45.0 * (since - 0.07)) : 0.0;
            double scuff = low * 0.15 * std::exp(-8.0 * since);
            return weight * (0.7 * heel + 0.9 * sole + scuff) * Envelope(t, len, 0.002, 0.002);
        };
    };
    list.push_back({"assets/audio/sound/approachdoor.ogg", 22050, 1, 2.4, 0.0f, steps(0.6, 0.8, 0.55)});
    list.push_back({"assets/audio/sound/walkaway.ogg", 22050, 1, 2.2, 0.0f, steps(0.55, 0.45, 0.8)});
    list.push_back({"assets/audio/sound/alert.ogg", 22050, 1, 0.9, 0.0f,
                    [](double t, double len, int)
                    {
                        // Two low plucked notes a semitone apart, the second
                        // a little later.
                        double first = Sine(Note(-26), t) * std::exp(-4.0 * t);
                        double second = t > 0.16 ? Sine(Note(-25), t) * std::exp(-4.0 * (t - 0.16)) : 0.0;
                        double tremble = 0.75 + 0.25 * Sine(9.0, t);
                        return 0.5 * (first + second) * tremble * Envelope(t, len, 0.004, 0.2);
                    }});
    list.push_back({"assets/audio/sound/doorknock1.ogg", 22050, 1, 1.0, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.7 * low + 0.3 * Noise();
                        double sum = 0.0;
                        for (double at : {0.0, 0.24, 0.48})
                            if (t >= at)
                            {
                                double k = t - at;
                                sum += (Sine(150.0, k) + 0.6 * Sine(232.0, k)) * std::exp(-28.0 * k) +
                                       low * 1.5 * std::exp(-90.0 * k);
                            }
                        return 0.45 * sum * Envelope(t, len, 0.001, 0.15);
                    }});
    // The chapter title card's typewriter: five strikes, each a short burst of
    // noise over a thud, the type bar's ring a little higher from one to the next.
    static const char* const kTypewriter[] = {
        "assets/audio/sound/typewriter_type1.ogg", "assets/audio/sound/typewriter_type2.ogg",
        "assets/audio/sound/typewriter_type3.ogg", "assets/audio/sound/typewriter_type4.ogg",
        "assets/audio/sound/typewriter_type5.ogg"};
    for (int k = 1; k <= 5; ++k)
    {
        const double ring = 1500.0 + 180.0 * k;
        list.push_back({kTypewriter[k - 1], 22050, 1, 0.12, 0.0f,
                        [ring](double t, double len, int)
                        {
                            double strike = Noise() * std::exp(-90.0 * t);
                            double thud = Sine(120.0, t) * std::exp(-40.0 * t);
                            double bar = Sine(ring, t) * std::exp(-60.0 * t);
                            return (0.45 * strike + 0.35 * thud + 0.15 * bar) * Envelope(t, len, 0.001, 0.03);
                        }});
    }
    // The newspaper spinning in: a whoosh of noise that rises and falls with
    // the page's turns.
    list.push_back({"assets/audio/sound/spinheadline.ogg", 22050, 1, 1.0, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.8 * low + 0.2 * Noise();
                        double turns = 0.55 + 0.45 * Sine(2.0, t);
                        return 0.5 * low * turns * std::sin(kPi * t / len) * Envelope(t, len, 0.02, 0.2);
                    }});
    // The credits' music: a slow loop of four minor and major chords that
    // ends where it began.
    list.push_back({"assets/audio/music/credit_bgm_loop.ogg", 22050, 2, 8.0, 0.0f,
                    [](double t, double, int ch)
                    {
                        static const int kChords[4][3] = {{-9, -5, -2}, {-7, -4, 0}, {-12, -8, -5}, {-10, -7, -3}};
                        const int bar = std::min(3, static_cast<int>(t / 2.0));
                        const double inBar = t - bar * 2.0;
                        double sum = 0.0;
                        for (int note : kChords[bar])
                            sum += Sine(Note(note), t) * Envelope(inBar, 2.0, 0.08, 0.5);
                        return (ch == 0 ? 0.12 : 0.1) * sum;
                    }});
    // The study's scene features: a hand bell picked up (two strokes of a
    // small bright bell), the hint's shimmer as the glass finds its object,
    // the storeroom's light switch (a stiff click down, a lighter one back),
    // and the beep of each second of a timed scene's countdown.
    list.push_back({"assets/audio/sound/clickbell.ogg", 44100, 1, 1.1, 0.0f,
                    [](double t, double len, int)
                    {
                        double sum = 0.0;
                        for (double at : {0.0, 0.22})
                            if (t >= at)
                            {
                                double local = t - at;
                                double hz = Note(28);
                                sum += (Sine(hz, local) + 0.5 * Sine(hz * 2.41, local) * std::exp(-6.0 * local) +
                                        0.25 * Sine(hz * 3.9, local) * std::exp(-10.0 * local)) *
                                       std::exp(-4.5 * local);
                            }
                        return 0.28 * sum * Envelope(t, len, 0.002, 0.15);
                    }});
    list.push_back({"assets/audio/sound/click_hint.ogg", 44100, 1, 0.8, 0.0f,
                    [](double t, double len, int)
                    {
                        // Four quick rising notes that blur into one another.
                        double sum = 0.0;
                        const int notes[4] = {12, 16, 19, 24};
                        for (int k = 0; k < 4; ++k)
                        {
                            double at = 0.07 * k;
                            if (t >= at)
                                sum += Sine(Note(notes[k]), t) * std::exp(-6.0 * (t - at));
                        }
                        return 0.18 * sum * (0.8 + 0.2 * Sine(11.0, t)) * Envelope(t, len, 0.004, 0.2);
                    }});
    list.push_back({"assets/audio/sound/lightswitch.ogg", 22050, 1, 0.3, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.3 * low + 0.7 * Noise();
                        double sum = 0.0;
                        const double at[2] = {0.0, 0.11};
                        const double weight[2] = {0.9, 0.45};
                        for (int k = 0; k < 2; ++k)
                            if (t >= at[k])
                            {
                                double local = t - at[k];
                                sum += weight[k] * (0.6 * low + 0.4 * Sine(1800.0, local)) * std::exp(-160.0 * local) +
                                       weight[k] * 0.3 * Sine(240.0, local) * std::exp(-60.0 * local);
                            }
                        return 0.6 * sum * Envelope(t, len, 0.0005, 0.05);
                    }});
    list.push_back({"assets/audio/sound/countdown.ogg", 22050, 1, 0.22, 0.0f,
                    [](double t, double len, int)
                    { return 0.4 * (Sine(Note(14), t) + 0.25 * Sine(Note(26), t)) * Envelope(t, len, 0.004, 0.12); }});
    // The storeroom's ambience: the rain muffled by the wall and a clock
    // ticking somewhere in the flat, once a second, so the loop repeats.
    list.push_back({"assets/audio/ambient/storeroom.ogg", 22050, 2, 4.0, -0.1f,
                    [](double t, double len, int ch)
                    {
                        static double low[2] = {0.0, 0.0};
                        low[ch] = 0.95 * low[ch] + 0.05 * Noise();
                        double since = std::fmod(t, 1.0);
                        double tick = (since < 0.02 ? Sine(2600.0, since) * std::exp(-220.0 * since) : 0.0) +
                                      (since > 0.5 && since < 0.52 ? Sine(2300.0, since) * std::exp(-220.0 * (since - 0.5))
                                                                   : 0.0);
                        return 0.5 * low[ch] * (0.7 + 0.3 * Sine(1.0 / len, t)) + (ch == 0 ? 0.08 : 0.05) * tick;
                    }});
    // The score tally: a ticking count of soft clicks while the score rises
    // (it lasts about as long as the count), a bright two-note chord when it
    // is reached, and a low falling blip for the skipped puzzles.
    list.push_back({"assets/audio/sound/score_tally_loop.ogg", 22050, 1, 4.0, 0.0f,
                    [](double t, double len, int)
                    {
                        const double tick = std::fmod(t, 0.08);
                        return 0.35 * Sine(Note(15), t) * std::exp(-60.0 * tick) * Envelope(t, len, 0.01, 0.1);
                    }});
    list.push_back({"assets/audio/sound/score_tally_result.ogg", 44100, 2, 1.2, 0.0f,
                    [](double t, double len, int ch)
                    {
                        double chord = Sine(Note(3), t) + Sine(Note(7), t) + (t > 0.12 ? Sine(Note(15), t) : 0.0);
                        return (ch == 0 ? 0.22 : 0.2) * chord * Envelope(t, len, 0.01, 0.7);
                    }});
    list.push_back({"assets/audio/sound/cancel.ogg", 22050, 1, 0.35, 0.0f,
                    [](double t, double len, int)
                    {
                        double hz = 330.0 - 160.0 * t / len;
                        return 0.45 * (Sine(hz, t) + 0.3 * Sine(hz * 2.0, t)) * Envelope(t, len, 0.005, 0.15);
                    }});
    // The lines of the sample dialogue: phrases of a gliding, syllable-gated
    // hum with pauses between them, the inspector low and slow, the heroine
    // higher and quicker.
    auto voice = [](double base, double syllables, double phrase)
    {
        return [base, syllables, phrase](double t, double len, int)
        {
            const double at = std::fmod(t, phrase);
            const double spoken = phrase * 0.78;
            double gate = at < spoken ? 0.5 + 0.5 * Sine(syllables, t) : 0.0;
            double hz = base + 0.18 * base * Sine(0.9, t) - 0.12 * base * at / phrase;
            double voiced = Sine(hz, t) + 0.6 * Sine(hz * 2.0, t) + 0.3 * Sine(hz * 3.0, t);
            return 0.3 * voiced * gate * Envelope(at, spoken, 0.04, 0.1) * Envelope(t, len, 0.02, 0.2);
        };
    };
    list.push_back({"assets/audio/voice/sample/dia_inspector01_01.ogg", 22050, 1, 3.2, 0.0f, voice(130.0, 3.2, 0.8)});
    list.push_back({"assets/audio/voice/sample/dia_inspector01_02.ogg", 22050, 1, 2.6, 0.0f, voice(215.0, 4.6, 0.65)});
    list.push_back({"assets/audio/voice/sample/dia_inspector01_03.ogg", 22050, 1, 2.4, 0.0f, voice(125.0, 3.0, 0.8)});
    list.push_back({"assets/audio/voice/sample/dia_inspector01_04.ogg", 22050, 1, 1.8, 0.0f, voice(225.0, 4.8, 0.6)});
    // The letter puzzles. A type block lifted from the case: a light wooden
    // knock with a metal ring.
    list.push_back({"assets/audio/sound/typesetblock_pickup.ogg", 22050, 1, 0.18, 0.0f,
                    [](double t, double len, int)
                    {
                        return 0.45 * (0.6 * Sine(Note(10), t) + 0.4 * Sine(Note(29), t)) * std::exp(-30.0 * t) *
                               Envelope(t, len, 0.002, 0.05);
                    }});
    // A block set into its gap: a firm click, then a low thud of metal on
    // metal.
    list.push_back({"assets/audio/sound/typesetblock_place.ogg", 22050, 1, 0.25, 0.0f,
                    [](double t, double len, int)
                    {
                        double click = t < 0.01 ? Noise() * (1.0 - t / 0.01) : 0.0;
                        return 0.5 * (0.5 * click + 0.6 * Sine(Note(-7), t) * std::exp(-18.0 * t) +
                                      0.25 * Sine(Note(24), t) * std::exp(-40.0 * t)) *
                               Envelope(t, len, 0.001, 0.06);
                    }});
    // A block that does not belong, or that slides home: a dull falling
    // rattle.
    list.push_back({"assets/audio/sound/typesetblock_reset.ogg", 22050, 1, 0.3, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.8 * low + 0.2 * Noise();
                        double hz = Note(2) * (1.0 - 0.5 * t / len);
                        return 0.45 * (0.5 * low + 0.5 * Sine(hz, t)) * std::exp(-8.0 * t) *
                               Envelope(t, len, 0.003, 0.08);
                    }});
    // A pencil circling a word on the notepad: a short scratchy stroke.
    list.push_back({"assets/audio/sound/circleword.ogg", 22050, 1, 0.2, 0.0f,
                    [](double t, double len, int)
                    {
                        static double high = 0.0;
                        double n = Noise();
                        high = n - 0.6 * high;
                        return 0.25 * high * (0.6 + 0.4 * Sine(35.0, t)) * Envelope(t, len, 0.02, 0.08);
                    }});
    // The story-writing game: the notebook sliding in over the desk, a soft
    // sweep of paper noise; and the story done, the carriage bell's ring
    // over the ratchet of the return lever.
    list.push_back({"assets/audio/sound/notebook_slide_in.ogg", 22050, 1, 0.45, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        const double sweep = 0.15 + 0.6 * (t / len);
                        low = (1.0 - sweep) * low + sweep * Noise();
                        return 0.35 * low * std::sin(kPi * t / len);
                    }});
    list.push_back({"assets/audio/sound/typewriter_done.ogg", 22050, 1, 0.9, 0.0f,
                    [](double t, double len, int)
                    {
                        double ratchet = 0.0;
                        for (int k = 0; k < 6; ++k)
                        {
                            const double at = 0.02 + 0.035 * k;
                            if (t >= at)
                                ratchet += Noise() * std::exp(-220.0 * (t - at));
                        }
                        const double ring = t >= 0.25 ? (Sine(2093.0, t) + 0.3 * Sine(4186.0, t)) *
                                                             std::exp(-6.0 * (t - 0.25))
                                                       : 0.0;
                        return (0.25 * ratchet + 0.3 * ring) * Envelope(t, len, 0.001, 0.1);
                    }});
    // Test fixtures: a steady tone of known length, rate and channels.
    auto tone = [](double t, double, int) { return 0.5 * Sine(440.0, t); };
    list.push_back({"tests/data/sound/tone_1s5_stereo44.ogg", 44100, 2, 1.5, -0.1f, tone});
    list.push_back({"tests/data/sound/tone_10s_stereo44.ogg", 44100, 2, 10.0, -0.1f, tone});
    list.push_back({"tests/data/sound/tone_0s5_mono22.ogg", 22050, 1, 0.5, -0.1f, tone});
    list.push_back({"tests/data/sound/tone_3s_mono44.ogg", 44100, 1, 3.0, -0.1f, tone});
    list.push_back({"tests/data/sound/tone_2s5_mono22.ogg", 22050, 1, 2.5, -0.1f, tone});
    // The assembly puzzle's part: a dull lift off the bench, a metal snap
    // into the machine, and a soft drop back on the bench.
    list.push_back({"assets/audio/sound/machinepiece_pickup.ogg", 22050, 1, 0.18, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.7 * low + 0.3 * Noise();
                        return (0.35 * low + 0.3 * Sine(520.0 + 900.0 * t, t)) * std::exp(-14.0 * t) *
                               Envelope(t, len, 0.002, 0.05);
                    }});
    list.push_back({"assets/audio/sound/machinepiece_place.ogg", 22050, 1, 0.3, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.2 * low + 0.8 * Noise();
                        double snap = 0.0;
                        for (double at : {0.0, 0.06})
                            if (t >= at)
                                snap += (0.6 * low + 0.5 * Sine(2300.0, t)) * std::exp(-90.0 * (t - at));
                        return (0.45 * snap + 0.2 * Sine(330.0, t) * std::exp(-12.0 * t)) *
                               Envelope(t, len, 0.0005, 0.08);
                    }});
    list.push_back({"assets/audio/sound/machinepiece_reset.ogg", 22050, 1, 0.25, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.9 * low + 0.1 * Noise();
                        return (0.9 * low + 0.25 * Sine(180.0, t)) * std::exp(-16.0 * t) *
                               Envelope(t, len, 0.001, 0.08);
                    }});
    // The torn picture's pieces: paper lifted, laid in place, and let fall.
    list.push_back({"assets/audio/sound/jigsawpiece_pickup.ogg", 22050, 1, 0.16, 0.0f,
                    [](double t, double len, int)
                    {
                        static double high = 0.0;
                        double n = Noise();
                        high = 0.5 * high + 0.5 * n;
                        return 0.35 * (n - high) * std::sin(kPi * t / len) * Envelope(t, len, 0.004, 0.04);
                    }});
    list.push_back({"assets/audio/sound/jigsawpiece_place.ogg", 22050, 1, 0.35, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.6 * low + 0.4 * Noise();
                        double pat = 0.6 * low * std::exp(-40.0 * t);
                        double chime = t > 0.05 ? 0.18 * Sine(Note(19), t) * std::exp(-9.0 * (t - 0.05)) : 0.0;
                        return (pat + chime) * Envelope(t, len, 0.001, 0.1);
                    }});
    list.push_back({"assets/audio/sound/jigsawpiece_reset.ogg", 22050, 1, 0.22, 0.0f,
                    [](double t, double len, int)
                    {
                        static double low = 0.0;
                        low = 0.8 * low + 0.2 * Noise();
                        return 0.6 * low * std::exp(-10.0 * t) * Envelope(t, len, 0.003, 0.08);
                    }});
    // The persuasion puzzle's arguments: a low doubtful pair of notes for
    // the wrong one, a rising third for the convincing one.
    list.push_back({"assets/audio/sound/persuasiontactic_wrong.ogg", 22050, 1, 0.5, 0.0f,
                    [](double t, double len, int)
                    {
                        double hz = t < 0.22 ? Note(-5) : Note(-8);
                        return 0.3 * (Sine(hz, t) + 0.3 * Sine(hz * 2.0, t)) * Envelope(t, len, 0.005, 0.15);
                    }});
    list.push_back({"assets/audio/sound/persuasiontactic_correct.ogg", 22050, 1, 0.6, 0.0f,
                    [](double t, double len, int)
                    {
                        double sum = 0.0;
                        const int notes[3] = {7, 11, 14};
                        for (int k = 0; k < 3; ++k)
                        {
                            double at = 0.09 * k;
                            if (t >= at)
                                sum += Sine(Note(notes[k]), t) * std::exp(-5.0 * (t - at));
                        }
                        return 0.2 * sum * Envelope(t, len, 0.004, 0.15);
                    }});
    // The darkroom. The enlarger's focus knob and size lever click dry, its
    // lamp switch thuds with a hum; bottles are lifted and set down on
    // wood, labels are peeled and pressed on, chemicals gurgle in two takes;
    // the agitated bottle sloshes wrong with a low buzz and right with a
    // bright splash.
    auto knock = [](double hz, double decay, double level)
    {
        return [=](double t, double len, int)
        {
            static double low = 0.0;
            low = 0.7 * low + 0.3 * Noise();
            return level * (0.6 * low + 0.4 * Sine(hz, t)) * std::exp(-decay * t) * Envelope(t, len, 0.001, 0.03);
        };
    };
    list.push_back({"assets/audio/sound/focusclick.ogg", 22050, 1, 0.08, 0.0f, knock(1800.0, 60.0, 0.5)});
    list.push_back({"assets/audio/sound/zoomclick.ogg", 22050, 1, 0.1, 0.0f, knock(1100.0, 45.0, 0.5)});
    list.push_back({"assets/audio/sound/exposebutton.ogg", 22050, 1, 0.6, 0.0f,
                    [](double t, double len, int)
                    {
                        double thud = std::exp(-30.0 * t) * Sine(90.0, t);
                        double hum = t > 0.05 ? 0.25 * Sine(100.0, t) * Sine(3.0, t + 0.1) : 0.0;
                        return 0.5 * (thud + hum) * Envelope(t, len, 0.002, 0.2);
                    }});
    list.push_back({"assets/audio/sound/pickupbottle.ogg", 22050, 1, 0.2, 0.0f, knock(520.0, 25.0, 0.45)});
    list.push_back({"assets/audio/sound/putdownbottle.ogg", 22050, 1, 0.25, 0.0f, knock(340.0, 30.0, 0.55)});
    list.push_back({"assets/audio/sound/pickuplabel.ogg", 22050, 1, 0.18, 0.0f,
                    [](double t, double len, int)
                    {
                        static double high = 0.0;
                        double n = Noise();
                        high = 0.3 * high + 0.7 * n;
                        return 0.3 * (n - high) * (t / len) * Envelope(t, len, 0.003, 0.03);
                    }});
    list.push_back({"assets/audio/sound/sticklabel.ogg", 22050, 1, 0.15, 0.0f, knock(700.0, 70.0, 0.4)});
    auto gurgle = [](double rate, double pitch)
    {
        return [=](double t, double len, int)
        {
            double bubble = Sine(pitch * (1.0 + 0.3 * Sine(rate, t)), t);
            static double low = 0.0;
            low = 0.9 * low + 0.1 * Noise();
            return (0.25 * bubble * (0.5 + 0.5 * Sine(rate, t)) + 0.5 * low) * Envelope(t, len, 0.05, 0.3);
        };
    };
    list.push_back({"assets/audio/sound/pourchemical1.ogg", 22050, 1, 1.4, 0.0f, gurgle(9.0, 420.0)});
    list.push_back({"assets/audio/sound/pourchemical2.ogg", 22050, 1, 1.4, 0.0f, gurgle(7.0, 360.0)});
    list.push_back({"assets/audio/sound/agitate_wrong.ogg", 22050, 1, 0.35, 0.0f,
                    [](double t, double len, int)
                    {
                        double buzz = Sine(110.0, t) + 0.5 * Sine(165.0, t);
                        return 0.3 * buzz * Envelope(t, len, 0.005, 0.1);
                    }});
    list.push_back({"assets/audio/sound/agitate_correct.ogg", 44100, 1, 0.7, 0.0f,
                    [](double t, double len, int)
                    {
                        static double high = 0.0;
                        double n = Noise();
                        high = 0.6 * high + 0.4 * n;
                        double splash = 0.3 * (n - high) * std::exp(-8.0 * t);
                        double ring = 0.2 * (Sine(Note(12), t) + Sine(Note(16), t)) * std::exp(-5.0 * t);
                        return (splash + ring) * Envelope(t, len, 0.002, 0.2);
                    }});
    return list;
}

bool WritePages(ogg_stream_state& stream, FILE* out, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
    {
        if (fwrite(page.header, 1, page.header_len, out) != size_t(page.header_len) ||
            fwrite(page.body, 1, page.body_len, out) != size_t(page.body_len))
            return false;
    }
    return true;
}

bool Encode(const SoundSpec& spec, const std::filesystem::path& file)
{
    std::filesystem::create_directories(file.parent_path());
    FILE* out = fopen(file.c_str(), "wb");
    if (!out)
        return false;
    gNoise = 1;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, spec.channels, spec.rate, spec.quality) != 0)
    {
        fclose(out);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    uint32_t serial = 0;
    for (const char* c = spec.path; *c; ++c)
        serial = serial * 31 + static_cast<unsigned char>(*c);
    ogg_stream_init(&stream, static_cast<int>(serial & 0x7FFFFFFF));

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    bool ok = WritePages(stream, out, true);

    const long total = std::lround(spec.seconds * spec.rate);
    const int chunk = 1024;
    long done = 0;
    bool finished = false;
    while (ok && !finished)
    {
        int n = static_cast<int>(std::min<long>(chunk, total - done));
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, n);
            for (int i = 0; i < n; ++i)
            {
                double t = double(done + i) / spec.rate;
                for (int ch = 0; ch < spec.channels; ++ch)
                    buffer[ch][i] =
                        static_cast<float>(std::max(-1.0, std::min(1.0, spec.synth(t, spec.seconds, ch))));
            }
            vorbis_analysis_wrote(&dsp, n);
            done += n;
        }
        else
        {
            vorbis_analysis_wrote(&dsp, 0);
            finished = true;
        }
        while (ok && vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (ok && vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                ok = WritePages(stream, out, false);
            }
        }
    }
    ok = ok && WritePages(stream, out, true);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return fclose(out) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: soundgen <repository root>\n");
        return 2;
    }
    std::filesystem::path root = argv[1];
    int failures = 0;
    for (const SoundSpec& spec : Sounds())
    {
        std::filesystem::path file = root / spec.path;
        if (!Encode(spec, file))
        {
            fprintf(stderr, "soundgen: could not write %s\n", file.c_str());
            ++failures;
            continue;
        }
        printf("%s  %ju bytes\n", spec.path, static_cast<uintmax_t>(std::filesystem::file_size(file)));
    }
    return failures == 0 ? 0 : 1;
}
