// Word lists for the demo data: Russian surnames, first names and fathers'
// names (for patronymics), streets, districts and banks. Windows-1251.
#pragma once

#include <string>
#include <vector>

namespace kebank::demo {

struct FatherName {
  std::string male, female;  // "Иванович", "Ивановна"
};

struct DemoNames {
  std::vector<std::string> surnames;       // male forms
  std::vector<std::string> maleNames, femaleNames;
  std::vector<FatherName> patronymics;
  std::vector<std::string> streets, streetTypes;
  std::vector<std::string> emailDomains;
};

const DemoNames& demoNames();

// The female form of a male surname: Иванов -> Иванова, Толстой -> Толстая,
// Чайковский -> Чайковская; Шевченко, Черных, Ким and Цой stay as they are.
std::string femaleSurname(const std::string& male);

// Latin transliteration of Windows-1251 Russian text, lower case, for e-mail names.
std::string transliterate(const std::string& text);

}  // namespace kebank::demo
