#pragma once

#include <string>

// The panel's message texts as the operator sees them, written out once for the
// tests. Deliberately not taken from the code under test: a changed text must fail.
namespace quillon::testing::messages {

// Opening the port and exchanging bytes.
inline constexpr char kOpenFailed[] =
    "Failed to Set the COM port chosen\n Please try a different com port or close the "
    "application that is using the COM port chosen.";
inline constexpr char kCommState[] = "Failed to Set comm state\n";
inline constexpr char kTimeouts[] = "Problem to set the communication timeouts";
inline constexpr char kWriteFailed[] = "Failed to write\n";
inline constexpr char kNoResponse[] = "No Response is received from the Positioner.";
inline constexpr char kWrongEcho[] =
    "Character Echoed from the Camera Controller Different\n of Character Sent...";
inline constexpr char kReadFailed[] =
    "The application can not read from the serial port selected.\nPlease check the "
    "connection, restart the application and try again.";

// A device that vanished: the failed read's words and what the panel does about it.
inline std::string LineLost(const std::string& device) {
  return std::string(kReadFailed) + "\n\n" + device +
         " is gone; the panel opens it again as soon as it is back.";
}

// The limits query.
inline constexpr char kNoResponseDevice[] =
    "No Response is received from the device .\nClose the Application, Check Camera Power, "
    "Check RS-422 Connection \nand Try Again.";
inline constexpr char kCommError[] = "Communication Error. Please Try Again";
inline constexpr char kIntegrity[] =
    "The feedback received did not pass the integrity check.\nPlease try again";

// The position feedback.
inline constexpr char kNoByte[] = "No byte was read within the timeout setup";

// The data exchange's validation.
inline constexpr char kEnterInteger[] = "Please enter an integer.";
inline constexpr char kEnterNumber[] = "Please enter a number.";

inline std::string IntegerBetween(int low, int high) {
  return "Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) +
         ".";
}

inline std::string NumberBetween(int low, int high) {
  return "Please enter a number between " + std::to_string(low) + " and " + std::to_string(high) +
         ".";
}

// A text on one line, its line breaks shown as "|", for reports of what went wrong.
inline std::string OneLine(std::string text) {
  for (char& c : text) {
    c = c == '\n' ? '|' : c;
  }
  return text;
}

inline std::string NoMoreThan(int characters) {
  return "Please enter no more than " + std::to_string(characters) + " characters.";
}

}  // namespace quillon::testing::messages
