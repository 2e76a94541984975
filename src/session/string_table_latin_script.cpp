// The client's texts in the languages it carries that are written in the Latin script.

#include "session/string_table_languages.h"

namespace session {

namespace {

// Supplies the updater's user-visible texts in ten Latin-script languages, one constant table per
// language. Each table pairs a string id with its translation, and the function after it hands the
// whole table out as a read-only span, so data flows only outward and nothing is stored or changed
// at run time. The tables carry the same 24 ids in the same order, which lets them be compared row
// by row. Texts still hold the raw tokens %ApplicationName% and %CompanyName%; nothing here
// replaces them. A new message therefore needs a row in each table, and a token has to survive
// translation letter for letter.
constexpr StringEntry kDanish[] = {
    {kIdsFilesTransferring, "Filerne overføres. Vent venligst..."},
    {kIdsCurrentFile, "Aktuel fil:"},
    {kIdsRestartAutomatically, "Genstart %ApplicationName% automatisk"},
    {kIdsNoInternetConnection,
     "Der er ingen internetforbindelse!\r\n\r\nDu skal have forbindelse til internettet for at "
     "kunne søge efter opdateringer."},
    {kIdsServerUnreachable, "Opdateringsserveren kunne ikke kontaktes.\r\nPrøv igen senere."},
    {kIdsWelcome,
     "Der er en opdatering af %ApplicationName% tilgængelig!\r\n\r\nKlik på 'Næste' for at "
     "opdatere programmet til den nyeste version. Du kan til enhver tid forlade opdateringen ved "
     "at klikke på 'Annuller'."},
    {kIdsConfirmExit,
     "Det anbefales kraftigt, at du lader opdateringen fortsætte. Er du sikker på, at du vil "
     "afslutte?"},
    {kIdsUpdateNotNeeded,
     "Du kører den nyeste version af programmet!\r\n\r\nDer er ikke brug for en opdatering i "
     "øjeblikket.\r\nKontakt vores support, hvis du har spørgsmål."},
    {kIdsInstallComplete,
     "Alle opdateringsfiler er nu på dit system.\r\n\r\nDet sidste trin i opdateringen kræver, at "
     "hovedprogrammet afsluttes. Luk hovedprogrammet, og klik på 'Udfør' for at fortsætte."},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "Henter filer"},
    {kIdsDownloadSubtitle, "Henter og behandler opdateringsfiler."},
    {kIdsDownloadingFile, "Henter fil"},
    {kIdsLicenseTitle, "Licensaftale"},
    {kIdsLicenseSubtitle, "Læs brugsbetingelserne, før du fortsætter med opdateringen."},
    {kIdsReadTerms, "Du skal læse vilkår og betingelser, før du fortsætter:"},
    {kIdsAcceptTerms, "JA, jeg accepterer vilkårene og betingelserne i denne licensaftale!"},
    {kIdsDeclineTerms, "NEJ - jeg accepterer ikke vilkårene i denne licensaftale."},
    {kIdsVisitCompany, "Besøg %CompanyName% online"},
    {kIdsChecking,
     "Søger efter opdateringer...\r\n\r\nVent venligst, mens vi kontakter opdateringsserveren. Det "
     "tager kun et par sekunder."},
    {kIdsUpdating, "Vent venligst...\r\nOpdaterer programfiler..."},
    {kIdsScheduleIntro,
     "Programmet kan automatisk søge efter opdateringer med jævne mellemrum. Angiv, hvor ofte der "
     "skal søges efter opdateringer:"},
    {kIdsScheduleChoices, "Dagligt,Ugentligt,Månedligt,Aldrig!"},
    {kIdsUpdateAvailableBalloon, "Der er en opdatering af %ApplicationName% tilgængelig!"},
};

}  // namespace

// Returns a view, not a copy: the pointer leads straight into the constant array, which exists for
// the whole run, so the caller may keep the span as long as it likes. The array is
// constant-initialized, so the call also works while other global objects are still being
// constructed.
std::span<const StringEntry> DanishStrings() {
  // The array converts to a span that takes its length from the array type. There is no count to
  // maintain: with 24 rows the span has size 24, and adding one row makes it 25.
  return kDanish;
}

namespace {

// The schedule row packs four choices into one string: "Täglich,Wöchentlich,Monatlich,Nie!" has
// three commas and so four parts, in the order daily, weekly, monthly, never. Keep that order and
// put no comma inside a choice, or the text would read as five parts. The first sentence of the
// welcome text is also the balloon text, word for word, so change both together. Where German
// grammar wants it, the name token comes first, as in the restart row; the token's place in a
// sentence is free, its spelling is not.
constexpr StringEntry kGerman[] = {
    {kIdsFilesTransferring, "Dateien werden übertragen. Bitte warten..."},
    {kIdsCurrentFile, "Aktuelle Datei:"},
    {kIdsRestartAutomatically, "%ApplicationName% automatisch neu starten"},
    {kIdsNoInternetConnection,
     "Es besteht keine Internetverbindung!\r\n\r\nSie müssen mit dem Internet verbunden sein, um "
     "nach Updates suchen zu können."},
    {kIdsServerUnreachable,
     "Der Updateserver konnte nicht erreicht werden.\r\nBitte versuchen Sie es später erneut."},
    {kIdsWelcome,
     "Ein Update für %ApplicationName% ist jetzt verfügbar!\r\n\r\nKlicken Sie auf 'Weiter', um "
     "die Anwendung auf die neueste Version zu aktualisieren. Sie können das Update jederzeit mit "
     "'Abbrechen' verlassen."},
    {kIdsConfirmExit,
     "Es wird dringend empfohlen, das Update fortzusetzen. Möchten Sie wirklich beenden?"},
    {kIdsUpdateNotNeeded,
     "Sie verwenden bereits die neueste Version der Anwendung!\r\n\r\nEin Update ist derzeit nicht "
     "erforderlich.\r\nBei Fragen wenden Sie sich bitte an unseren Support."},
    {kIdsInstallComplete,
     "Alle Updatedateien befinden sich jetzt auf Ihrem System.\r\n\r\nFür den letzten Schritt des "
     "Updates muss die Hauptanwendung beendet werden. Schließen Sie die Hauptanwendung, und "
     "klicken Sie auf 'Fertig stellen', um fortzufahren."},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "Dateien werden abgerufen"},
    {kIdsDownloadSubtitle, "Updatedateien werden heruntergeladen und verarbeitet."},
    {kIdsDownloadingFile, "Download der Datei"},
    {kIdsLicenseTitle, "Lizenzvereinbarung"},
    {kIdsLicenseSubtitle,
     "Lesen Sie die Nutzungsbedingungen, bevor Sie mit dem Update fortfahren."},
    {kIdsReadTerms, "Sie müssen die Geschäftsbedingungen lesen, bevor Sie fortfahren:"},
    {kIdsAcceptTerms, "JA, ich akzeptiere die Bedingungen dieser Lizenzvereinbarung!"},
    {kIdsDeclineTerms, "NEIN - ich stimme den Bedingungen dieser Lizenzvereinbarung nicht zu."},
    {kIdsVisitCompany, "%CompanyName% online besuchen"},
    {kIdsChecking,
     "Es wird nach Updates gesucht...\r\n\r\nBitte warten Sie, während der Updateserver "
     "kontaktiert wird. Dies dauert nur wenige Sekunden."},
    {kIdsUpdating, "Bitte warten...\r\nAnwendungsdateien werden aktualisiert..."},
    {kIdsScheduleIntro,
     "Diese Anwendung kann regelmäßig automatisch nach Updates suchen. Legen Sie fest, wie oft "
     "nach Updates gesucht werden soll:"},
    {kIdsScheduleChoices, "Täglich,Wöchentlich,Monatlich,Nie!"},
    {kIdsUpdateAvailableBalloon, "Ein Update für %ApplicationName% ist jetzt verfügbar!"},
};

}  // namespace

// The span offers no lookup by id. A caller that wants one text has to search the rows or build
// its own index, and an id without a row would simply not be found, with no signal from here.
std::span<const StringEntry> GermanStrings() {
  // The array has internal linkage, so this return is the way other source files reach the German
  // rows; renaming or reordering the array's contents needs no change to its users' declarations.
  return kGerman;
}

namespace {

// Long texts are written as adjacent literals, which the compiler joins with nothing in between.
// The space at the end of a piece is therefore part of the message: without it, "La dernière étape
// " followed by "de la mise à jour" would show as "étapede la mise à jour". French also puts a
// space before the colon, question mark and exclamation mark, so "Jamais !" as the fourth schedule
// choice contains a space of its own, and only the commas divide the choices.
constexpr StringEntry kFrench[] = {
    {kIdsFilesTransferring, "Transfert des fichiers en cours. Veuillez patienter..."},
    {kIdsCurrentFile, "Fichier en cours :"},
    {kIdsRestartAutomatically, "Redémarrer %ApplicationName% automatiquement"},
    {kIdsNoInternetConnection,
     "Aucune connexion Internet n'est disponible !\r\n\r\nVous devez être connecté à Internet pour "
     "pouvoir rechercher des mises à jour."},
    {kIdsServerUnreachable,
     "Le serveur de mise à jour est injoignable.\r\nVeuillez réessayer plus tard."},
    {kIdsWelcome,
     "Une mise à jour de %ApplicationName% est disponible !\r\n\r\nPour mettre l'application à "
     "jour vers la dernière version, cliquez sur 'Suivant'. Vous pouvez quitter la mise à jour à "
     "tout moment en cliquant sur 'Annuler'."},
    {kIdsConfirmExit,
     "Il est vivement recommandé de laisser la mise à jour se poursuivre. Voulez-vous vraiment "
     "quitter ?"},
    {kIdsUpdateNotNeeded,
     "Vous utilisez la dernière version de l'application !\r\n\r\nAucune mise à jour n'est "
     "nécessaire pour le moment.\r\nN'hésitez pas à contacter notre support si vous avez des "
     "questions."},
    {kIdsInstallComplete,
     "Tous les fichiers de mise à jour sont maintenant sur votre système.\r\n\r\nLa dernière étape "
     "de la mise à jour nécessite la fermeture de l'application principale. Fermez l'application "
     "principale et cliquez sur 'Terminer' pour continuer."},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "Récupération des fichiers"},
    {kIdsDownloadSubtitle, "Téléchargement et traitement des fichiers de mise à jour."},
    {kIdsDownloadingFile, "Téléchargement du fichier"},
    {kIdsLicenseTitle, "Contrat de licence"},
    {kIdsLicenseSubtitle, "Lisez les conditions d'utilisation avant de poursuivre la mise à jour."},
    {kIdsReadTerms, "Vous devez lire les conditions générales avant de continuer :"},
    {kIdsAcceptTerms, "OUI, j'accepte les termes et conditions de ce contrat de licence !"},
    {kIdsDeclineTerms, "NON - je n'accepte pas les termes de ce contrat de licence."},
    {kIdsVisitCompany, "Visiter %CompanyName% en ligne"},
    {kIdsChecking,
     "Recherche de mises à jour...\r\n\r\nVeuillez patienter pendant que nous contactons le "
     "serveur de mise à jour. Cela ne devrait prendre que quelques secondes."},
    {kIdsUpdating, "Veuillez patienter...\r\nMise à jour des fichiers de l'application..."},
    {kIdsScheduleIntro,
     "Cette application peut rechercher automatiquement des mises à jour à intervalles réguliers. "
     "Choisissez la fréquence de recherche des mises à jour :"},
    {kIdsScheduleChoices, "Quotidienne,Hebdomadaire,Mensuelle,Jamais !"},
    {kIdsUpdateAvailableBalloon, "Une mise à jour de %ApplicationName% est disponible !"},
};

}  // namespace

// Stands outside the unnamed namespaces on purpose of linkage: the table before it is private to
// this source file, while this function must be visible to others. Moved inside such a block, it
// would become local and callers elsewhere would no longer link to it.
std::span<const StringEntry> FrenchStrings() {
  // Converting to a span costs a pointer and a length, however long the texts are, so calling this
  // repeatedly is cheap.
  return kFrench;
}

namespace {

// The Hungarian article depends on the sound that follows: "a" before a consonant, "az" before a
// vowel. Since the name is unknown until the token is replaced, the rows write "a(z)" before
// %ApplicationName% and %CompanyName%, which reads acceptably for either. Keep that form in new
// rows that put an article before a token. The letters ő and ű are missing from Latin-1, so the
// literals need an encoding that covers them, such as UTF-8, both when the source is read and in
// the compiled strings.
constexpr StringEntry kHungarian[] = {
    {kIdsFilesTransferring, "A fájlok átvitele folyamatban van. Kérjük, várjon..."},
    {kIdsCurrentFile, "Aktuális fájl:"},
    {kIdsRestartAutomatically, "A(z) %ApplicationName% automatikus újraindítása"},
    {kIdsNoInternetConnection,
     "Nincs internetkapcsolat!\r\n\r\nA frissítések kereséséhez csatlakoznia kell az internethez."},
    {kIdsServerUnreachable,
     "A frissítési kiszolgáló nem érhető el.\r\nKérjük, próbálja újra később."},
    {kIdsWelcome,
     "Elérhető a(z) %ApplicationName% frissítése!\r\n\r\nAz alkalmazás legújabb verzióra "
     "frissítéséhez kattintson a 'Tovább' gombra. A frissítésből bármikor kiléphet a 'Mégse' "
     "gombra kattintva."},
    {kIdsConfirmExit,
     "Erősen ajánlott, hogy hagyja folytatódni a frissítést. Biztosan ki szeretne lépni?"},
    {kIdsUpdateNotNeeded,
     "Az alkalmazás legújabb verzióját használja!\r\n\r\nJelenleg nincs szükség "
     "frissítésre.\r\nKérdés esetén forduljon ügyfélszolgálatunkhoz."},
    {kIdsInstallComplete,
     "Az összes frissítési fájl a rendszerén van.\r\n\r\nA frissítés utolsó lépéséhez be kell "
     "zárni a fő alkalmazást. Zárja be a fő alkalmazást, majd a folytatáshoz kattintson a "
     "'Befejezés' gombra."},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "Fájlok letöltése"},
    {kIdsDownloadSubtitle, "A frissítési fájlok letöltése és feldolgozása."},
    {kIdsDownloadingFile, "Fájl letöltése"},
    {kIdsLicenseTitle, "Licencszerződés"},
    {kIdsLicenseSubtitle, "A frissítés folytatása előtt olvassa el a felhasználási feltételeket."},
    {kIdsReadTerms, "A folytatás előtt el kell olvasnia a szerződési feltételeket:"},
    {kIdsAcceptTerms, "IGEN, elfogadom a licencszerződés feltételeit!"},
    {kIdsDeclineTerms, "NEM - nem fogadom el a licencszerződés feltételeit."},
    {kIdsVisitCompany, "A(z) %CompanyName% webhelyének megtekintése"},
    {kIdsChecking,
     "Frissítések keresése...\r\n\r\nKérjük, várjon, amíg kapcsolódunk a frissítési kiszolgálóhoz. "
     "Ez csak néhány másodpercig tart."},
    {kIdsUpdating, "Kérjük, várjon...\r\nAz alkalmazás fájljainak frissítése..."},
    {kIdsScheduleIntro,
     "Az alkalmazás rendszeresen, automatikusan is kereshet frissítéseket. Adja meg, milyen "
     "gyakran keressen frissítéseket:"},
    {kIdsScheduleChoices, "Naponta,Hetente,Havonta,Soha!"},
    {kIdsUpdateAvailableBalloon, "Elérhető a(z) %ApplicationName% frissítése!"},
};

}  // namespace

// The elements are const, so a caller cannot replace a token inside the table. Filling in the
// application name has to produce a separate string, which leaves the row ready for the next use.
std::span<const StringEntry> HungarianStrings() {
  // Returning a view is valid here because the array has static storage. If the table were moved
  // into the function as an ordinary local, the span would point at memory that is gone once the
  // call ends.
  return kHungarian;
}

namespace {

// The plain apostrophe does two jobs in these texts: it marks elision, as in "l'applicazione", and
// it surrounds button captions, as in 'Avanti', 'Annulla' and 'Fine'. Code that looked for
// captions by pairing apostrophes would go wrong on the welcome text, where "l'applicazione
// all'ultima versione" comes before the first caption. The captions are ordinary words in the
// message and the table has no rows for the buttons, so a changed button label means editing the
// welcome and install-complete texts by hand.
constexpr StringEntry kItalian[] = {
    {kIdsFilesTransferring, "Trasferimento dei file in corso. Attendere..."},
    {kIdsCurrentFile, "File corrente:"},
    {kIdsRestartAutomatically, "Riavvia %ApplicationName% automaticamente"},
    {kIdsNoInternetConnection,
     "Nessuna connessione a Internet disponibile!\r\n\r\nPer cercare gli aggiornamenti è "
     "necessario essere connessi a Internet."},
    {kIdsServerUnreachable,
     "Impossibile raggiungere il server degli aggiornamenti.\r\nRiprovare più tardi."},
    {kIdsWelcome,
     "È disponibile un aggiornamento di %ApplicationName%!\r\n\r\nPer aggiornare l'applicazione "
     "all'ultima versione fare clic su 'Avanti'. È possibile abbandonare l'aggiornamento in "
     "qualsiasi momento facendo clic su 'Annulla'."},
    {kIdsConfirmExit,
     "Si consiglia vivamente di lasciar proseguire l'aggiornamento. Uscire comunque?"},
    {kIdsUpdateNotNeeded,
     "Si sta utilizzando l'ultima versione dell'applicazione!\r\n\r\nAl momento non è necessario "
     "alcun aggiornamento.\r\nPer qualsiasi domanda contattare il nostro servizio di assistenza."},
    {kIdsInstallComplete,
     "Tutti i file dell'aggiornamento sono ora sul sistema.\r\n\r\nPer l'ultimo passaggio "
     "dell'aggiornamento è necessario chiudere l'applicazione principale. Chiudere l'applicazione "
     "principale e fare clic su 'Fine' per continuare."},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "Recupero dei file"},
    {kIdsDownloadSubtitle, "Download ed elaborazione dei file di aggiornamento."},
    {kIdsDownloadingFile, "Download del file"},
    {kIdsLicenseTitle, "Contratto di licenza"},
    {kIdsLicenseSubtitle, "Leggere le condizioni d'uso prima di procedere con l'aggiornamento."},
    {kIdsReadTerms, "Prima di continuare è necessario leggere i termini e le condizioni:"},
    {kIdsAcceptTerms, "SÌ, accetto i termini e le condizioni di questo contratto di licenza!"},
    {kIdsDeclineTerms, "NO - non accetto i termini di questo contratto di licenza."},
    {kIdsVisitCompany, "Visita %CompanyName% online"},
    {kIdsChecking,
     "Ricerca degli aggiornamenti in corso...\r\n\r\nAttendere mentre viene contattato il server "
     "degli aggiornamenti. L'operazione richiede solo pochi secondi."},
    {kIdsUpdating, "Attendere...\r\nAggiornamento dei file dell'applicazione in corso..."},
    {kIdsScheduleIntro,
     "La ricerca degli aggiornamenti di questa applicazione può essere eseguita automaticamente a "
     "intervalli regolari. Impostare la frequenza della ricerca:"},
    {kIdsScheduleChoices, "Giornaliera,Settimanale,Mensile,Mai!"},
    {kIdsUpdateAvailableBalloon, "È disponibile un aggiornamento di %ApplicationName%!"},
};

}  // namespace

// What comes back is the unexpanded text. The row for kIdsApplicationName, for example, consists
// of the token alone, so shown as it is it would display the literal characters %ApplicationName%
// and not a name.
std::span<const StringEntry> ItalianStrings() {
  // The span covers the complete array from its first row, with no terminating entry at the end;
  // callers must stop at the span's size and not look for a null row.
  return kItalian;
}

namespace {

// Line breaks are part of the messages and are written as \r\n, the Windows form. Two in a row
// leave an empty line between the headline and the explanation, as after "Er is geen
// internetverbinding!", while a single one only starts a new line, as after "bereikt." in the
// server message. Keep the pairs whole when rewording, so that the text keeps the same paragraphs
// as in the other languages. The accept and decline rows are opposites, opening with JA and NEE;
// their ids must not be exchanged.
constexpr StringEntry kDutch[] = {
    {kIdsFilesTransferring, "De bestanden worden overgebracht. Een ogenblik geduld..."},
    {kIdsCurrentFile, "Huidig bestand:"},
    {kIdsRestartAutomatically, "%ApplicationName% automatisch opnieuw starten"},
    {kIdsNoInternetConnection,
     "Er is geen internetverbinding!\r\n\r\nU moet met internet verbonden zijn om op updates te "
     "kunnen controleren."},
    {kIdsServerUnreachable,
     "De updateserver kan niet worden bereikt.\r\nProbeer het later opnieuw."},
    {kIdsWelcome,
     "Er is een update van %ApplicationName% beschikbaar!\r\n\r\nKlik op 'Volgende' om de "
     "toepassing bij te werken naar de nieuwste versie. U kunt de update op elk moment verlaten "
     "door op 'Annuleren' te klikken."},
    {kIdsConfirmExit,
     "Het wordt ten zeerste aanbevolen de update te laten doorgaan. Weet u zeker dat u wilt "
     "afsluiten?"},
    {kIdsUpdateNotNeeded,
     "U gebruikt de nieuwste versie van de toepassing!\r\n\r\nEr is op dit moment geen update "
     "nodig.\r\nNeem contact op met onze helpdesk als u vragen hebt."},
    {kIdsInstallComplete,
     "Alle updatebestanden staan nu op uw systeem.\r\n\r\nVoor de laatste stap van de update moet "
     "de hoofdtoepassing worden afgesloten. Sluit de hoofdtoepassing en klik op 'Voltooien' om "
     "door te gaan."},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "Bestanden ophalen"},
    {kIdsDownloadSubtitle, "Updatebestanden downloaden en verwerken."},
    {kIdsDownloadingFile, "Bestand downloaden"},
    {kIdsLicenseTitle, "Licentieovereenkomst"},
    {kIdsLicenseSubtitle, "Lees de gebruiksvoorwaarden voordat u verdergaat met de update."},
    {kIdsReadTerms, "U moet de algemene voorwaarden lezen voordat u verdergaat:"},
    {kIdsAcceptTerms, "JA, ik ga akkoord met de voorwaarden van deze licentieovereenkomst!"},
    {kIdsDeclineTerms,
     "NEE - ik ga niet akkoord met de voorwaarden van deze licentieovereenkomst."},
    {kIdsVisitCompany, "%CompanyName% online bezoeken"},
    {kIdsChecking,
     "Controleren op updates...\r\n\r\nEen ogenblik geduld terwijl we contact maken met de "
     "updateserver. Dit duurt slechts enkele seconden."},
    {kIdsUpdating, "Een ogenblik geduld...\r\nToepassingsbestanden bijwerken..."},
    {kIdsScheduleIntro,
     "Deze toepassing kan regelmatig automatisch op updates controleren. Stel in hoe vaak er op "
     "updates moet worden gecontroleerd:"},
    {kIdsScheduleChoices, "Dagelijks,Wekelijks,Maandelijks,Nooit!"},
    {kIdsUpdateAvailableBalloon, "Er is een update van %ApplicationName% beschikbaar!"},
};

}  // namespace

// Each id occurs once in the rows behind this span. Keep it so when adding texts: the array
// accepts a second row with the same id without any compile error, and which of the two was shown
// would then depend on how the caller searches.
std::span<const StringEntry> DutchStrings() {
  // The element type is const on both sides, so the conversion from the array is implicit;
  // dropping const from the span's element type would stop this line from compiling.
  return kDutch;
}

namespace {

// Polish nouns change their ending with their role in the sentence, which a replaced token cannot
// do. The update messages therefore put an inflected common noun before it: in "aktualizacja
// programu %ApplicationName%" the word "programu" carries the genitive and the name stays as it
// is. "Odwiedź witrynę %CompanyName%" works the same way. Follow this pattern in new rows. Two
// schedule choices consist of two words, "Co tydzień" and "Co miesiąc", so splitting on spaces
// would give six parts where splitting on commas gives four.
constexpr StringEntry kPolish[] = {
    {kIdsFilesTransferring, "Trwa przesyłanie plików. Proszę czekać..."},
    {kIdsCurrentFile, "Bieżący plik:"},
    {kIdsRestartAutomatically, "Automatycznie uruchom ponownie %ApplicationName%"},
    {kIdsNoInternetConnection,
     "Brak połączenia z Internetem!\r\n\r\nAby sprawdzić dostępność aktualizacji, musisz mieć "
     "połączenie z Internetem."},
    {kIdsServerUnreachable,
     "Nie można połączyć się z serwerem aktualizacji.\r\nSpróbuj ponownie później."},
    {kIdsWelcome,
     "Dostępna jest aktualizacja programu %ApplicationName%!\r\n\r\nAby zaktualizować aplikację do "
     "najnowszej wersji, kliknij 'Dalej'. W każdej chwili możesz przerwać aktualizację, klikając "
     "'Anuluj'."},
    {kIdsConfirmExit,
     "Zdecydowanie zaleca się dokończenie aktualizacji. Czy na pewno chcesz zakończyć?"},
    {kIdsUpdateNotNeeded,
     "Używasz najnowszej wersji aplikacji!\r\n\r\nAktualizacja nie jest obecnie potrzebna.\r\nW "
     "razie pytań skontaktuj się z naszym działem pomocy technicznej."},
    {kIdsInstallComplete,
     "Wszystkie pliki aktualizacji znajdują się już w Twoim systemie.\r\n\r\nOstatni krok "
     "aktualizacji wymaga zamknięcia głównej aplikacji. Zamknij główną aplikację i kliknij "
     "'Zakończ', aby kontynuować."},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "Pobieranie plików"},
    {kIdsDownloadSubtitle, "Pobieranie i przetwarzanie plików aktualizacji."},
    {kIdsDownloadingFile, "Pobieranie pliku"},
    {kIdsLicenseTitle, "Umowa licencyjna"},
    {kIdsLicenseSubtitle, "Przed kontynuowaniem aktualizacji przeczytaj warunki użytkowania."},
    {kIdsReadTerms, "Przed kontynuowaniem musisz przeczytać warunki:"},
    {kIdsAcceptTerms, "TAK, akceptuję warunki tej umowy licencyjnej!"},
    {kIdsDeclineTerms, "NIE - nie akceptuję warunków tej umowy licencyjnej."},
    {kIdsVisitCompany, "Odwiedź witrynę %CompanyName%"},
    {kIdsChecking,
     "Sprawdzanie dostępności aktualizacji...\r\n\r\nProszę czekać, trwa łączenie z serwerem "
     "aktualizacji. Powinno to potrwać tylko kilka sekund."},
    {kIdsUpdating, "Proszę czekać...\r\nAktualizowanie plików aplikacji..."},
    {kIdsScheduleIntro,
     "Dostępność aktualizacji tej aplikacji może być sprawdzana automatycznie w regularnych "
     "odstępach czasu. Ustaw częstotliwość sprawdzania:"},
    {kIdsScheduleChoices, "Codziennie,Co tydzień,Co miesiąc,Nigdy!"},
    {kIdsUpdateAvailableBalloon, "Dostępna jest aktualizacja programu %ApplicationName%!"},
};

}  // namespace

// Takes no input and touches no changeable state, so each call yields the same address and length,
// and several threads may call it and read the rows at the same time without locking.
std::span<const StringEntry> PolishStrings() {
  // Nothing is allocated by this return, so there is nothing for the caller to free.
  return kPolish;
}

namespace {

// Turkish attaches endings that follow the vowels of the word before them, which cannot be worked
// out for a name filled in later. The rows avoid this by letting a separate word take the ending
// or the role: "%ApplicationName% uygulamasını" and "%ApplicationName% için". The dotted capital İ
// in 'İleri', 'İptal' and "İnternet" is a letter distinct from I; changing case with rules that do
// not know Turkish would alter the words. The apostrophe in "İnternet'e" separates an ending and
// does not open a quoted caption.
constexpr StringEntry kTurkish[] = {
    {kIdsFilesTransferring, "Dosyalar aktarılıyor. Lütfen bekleyin..."},
    {kIdsCurrentFile, "Geçerli dosya:"},
    {kIdsRestartAutomatically, "%ApplicationName% uygulamasını otomatik olarak yeniden başlat"},
    {kIdsNoInternetConnection,
     "İnternet bağlantısı yok!\r\n\r\nGüncelleştirmeleri denetleyebilmek için İnternet'e bağlı "
     "olmanız gerekir."},
    {kIdsServerUnreachable,
     "Güncelleştirme sunucusuna ulaşılamadı.\r\nLütfen daha sonra yeniden deneyin."},
    {kIdsWelcome,
     "%ApplicationName% için bir güncelleştirme var!\r\n\r\nUygulamayı en son sürüme "
     "güncelleştirmek için 'İleri' düğmesini tıklatın. 'İptal' düğmesini tıklatarak "
     "güncelleştirmeden istediğiniz zaman çıkabilirsiniz."},
    {kIdsConfirmExit,
     "Güncelleştirmenin devam etmesine izin vermeniz önemle önerilir. Çıkmak istediğinizden emin "
     "misiniz?"},
    {kIdsUpdateNotNeeded,
     "Uygulamanın en son sürümünü kullanıyorsunuz!\r\n\r\nŞu anda güncelleştirme "
     "gerekmiyor.\r\nSorularınız için lütfen destek ekibimize başvurun."},
    {kIdsInstallComplete,
     "Tüm güncelleştirme dosyaları artık sisteminizde.\r\n\r\nGüncelleştirmenin son adımı için ana "
     "uygulamanın kapatılması gerekir. Ana uygulamayı kapatın ve devam etmek için 'Son' düğmesini "
     "tıklatın."},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "Dosyalar alınıyor"},
    {kIdsDownloadSubtitle, "Güncelleştirme dosyaları indiriliyor ve işleniyor."},
    {kIdsDownloadingFile, "Dosya indiriliyor"},
    {kIdsLicenseTitle, "Lisans Sözleşmesi"},
    {kIdsLicenseSubtitle, "Güncelleştirmeye devam etmeden önce kullanım koşullarını okuyun."},
    {kIdsReadTerms, "Devam etmeden önce Hüküm ve Koşulları okumalısınız:"},
    {kIdsAcceptTerms, "EVET, bu lisans sözleşmesinin hüküm ve koşullarını kabul ediyorum!"},
    {kIdsDeclineTerms, "HAYIR - bu lisans sözleşmesinin hükümlerini kabul etmiyorum."},
    {kIdsVisitCompany, "%CompanyName% web sitesini ziyaret edin"},
    {kIdsChecking,
     "Güncelleştirmeler denetleniyor...\r\n\r\nGüncelleştirme sunucusuyla bağlantı kurulurken "
     "lütfen bekleyin. Bu işlem yalnızca birkaç saniye sürer."},
    {kIdsUpdating, "Lütfen bekleyin...\r\nUygulama dosyaları güncelleştiriliyor..."},
    {kIdsScheduleIntro,
     "Bu uygulamanın güncelleştirmeleri düzenli aralıklarla otomatik olarak denetlenebilir. "
     "Güncelleştirme denetiminin sıklığını belirleyin:"},
    {kIdsScheduleChoices, "Günlük,Haftalık,Aylık,Asla!"},
    {kIdsUpdateAvailableBalloon, "%ApplicationName% için bir güncelleştirme var!"},
};

}  // namespace

// Choosing this language is left to the caller: the function neither reads the system locale nor
// falls back to another table, and its result is the Turkish rows whatever the user's settings
// are.
std::span<const StringEntry> TurkishStrings() {
  // Only the view is passed by value; the texts stay where the compiler placed them.
  return kTurkish;
}

namespace {

// Vietnamese writes each syllable separately, so one word can be divided between two literals. In
// the no-connection text "cập " ends one piece and "nhật." begins the next, and the trailing space
// has to stay for "cập nhật" to read correctly. Its schedule choices all contain spaces, as in
// "Không bao giờ!", which leaves the comma as the sole separator. Many letters carry two marks,
// such as ậ and ề, and take several bytes each in UTF-8, so a byte length says little about the
// width of a label.
constexpr StringEntry kVietnamese[] = {
    {kIdsFilesTransferring, "Đang truyền tệp. Vui lòng chờ..."},
    {kIdsCurrentFile, "Tệp hiện tại:"},
    {kIdsRestartAutomatically, "Tự động khởi động lại %ApplicationName%"},
    {kIdsNoInternetConnection,
     "Không có kết nối Internet!\r\n\r\nBạn phải kết nối Internet để có thể kiểm tra bản cập "
     "nhật."},
    {kIdsServerUnreachable, "Không thể kết nối tới máy chủ cập nhật.\r\nVui lòng thử lại sau."},
    {kIdsWelcome,
     "Đã có bản cập nhật cho %ApplicationName%!\r\n\r\nĐể cập nhật ứng dụng lên phiên bản mới "
     "nhất, hãy bấm 'Tiếp'. Bạn có thể rời khỏi quá trình cập nhật bất cứ lúc nào bằng cách bấm "
     "'Hủy bỏ'."},
    {kIdsConfirmExit, "Bạn nên để quá trình cập nhật tiếp tục. Bạn có chắc chắn muốn thoát không?"},
    {kIdsUpdateNotNeeded,
     "Bạn đang dùng phiên bản mới nhất của ứng dụng!\r\n\r\nHiện tại không cần cập nhật.\r\nNếu có "
     "thắc mắc, vui lòng liên hệ bộ phận hỗ trợ của chúng tôi."},
    {kIdsInstallComplete,
     "Tất cả các tệp cập nhật hiện đã có trên hệ thống của bạn.\r\n\r\nBước cuối cùng của quá "
     "trình cập nhật yêu cầu đóng ứng dụng chính. Hãy đóng ứng dụng chính và bấm 'Kết thúc' để "
     "tiếp tục."},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "Đang lấy tệp"},
    {kIdsDownloadSubtitle, "Đang tải xuống và xử lý các tệp cập nhật."},
    {kIdsDownloadingFile, "Đang tải xuống tệp"},
    {kIdsLicenseTitle, "Thỏa thuận Cấp phép"},
    {kIdsLicenseSubtitle, "Hãy đọc các điều khoản sử dụng trước khi tiếp tục cập nhật."},
    {kIdsReadTerms, "Bạn phải đọc các Điều khoản và Điều kiện trước khi tiếp tục:"},
    {kIdsAcceptTerms, "CÓ, tôi chấp nhận các điều khoản và điều kiện của thỏa thuận cấp phép này!"},
    {kIdsDeclineTerms, "KHÔNG - tôi không đồng ý với các điều khoản của thỏa thuận cấp phép này."},
    {kIdsVisitCompany, "Truy cập trang web của %CompanyName%"},
    {kIdsChecking,
     "Đang kiểm tra bản cập nhật...\r\n\r\nVui lòng chờ trong khi chúng tôi liên hệ với máy chủ "
     "cập nhật. Việc này chỉ mất vài giây."},
    {kIdsUpdating, "Vui lòng chờ...\r\nĐang cập nhật các tệp ứng dụng..."},
    {kIdsScheduleIntro,
     "Ứng dụng này có thể tự động kiểm tra bản cập nhật theo định kỳ. Hãy đặt tần suất kiểm tra "
     "bản cập nhật:"},
    {kIdsScheduleChoices, "Hằng ngày,Hằng tuần,Hằng tháng,Không bao giờ!"},
    {kIdsUpdateAvailableBalloon, "Đã có bản cập nhật cho %ApplicationName%!"},
};

}  // namespace

// The span's size counts rows, not characters or bytes: 24 here, although the texts behind it
// differ greatly in length. Use it to bound a loop over ids, not to size a text buffer.
std::span<const StringEntry> VietnameseStrings() {
  // The view begins at the first row, the file-transfer message, and follows the order in which
  // the rows are written above.
  return kVietnamese;
}

namespace {

// Spanish opens exclamations and questions with an inverted mark, so a change of wording has to
// keep both ends: "¡Hay una actualización" needs its closing "disponible!". In the exit prompt
// only the second sentence is a question, which is why ¿ stands in the middle of the text. The
// same rule reaches into the schedule list, where the fourth part is "¡Nunca!" with a mark on each
// side; removing the final exclamation mark alone would leave the opening one behind.
constexpr StringEntry kSpanish[] = {
    {kIdsFilesTransferring, "Se están transfiriendo los archivos. Espere, por favor..."},
    {kIdsCurrentFile, "Archivo actual:"},
    {kIdsRestartAutomatically, "Reiniciar %ApplicationName% automáticamente"},
    {kIdsNoInternetConnection,
     "¡No hay conexión a Internet!\r\n\r\nDebe estar conectado a Internet para poder buscar "
     "actualizaciones."},
    {kIdsServerUnreachable,
     "No se pudo contactar con el servidor de actualizaciones.\r\nVuelva a intentarlo más tarde."},
    {kIdsWelcome,
     "¡Hay una actualización de %ApplicationName% disponible!\r\n\r\nPara actualizar la aplicación "
     "a la última versión, haga clic en 'Siguiente'. Puede abandonar la actualización en cualquier "
     "momento haciendo clic en 'Cancelar'."},
    {kIdsConfirmExit,
     "Se recomienda encarecidamente dejar que la actualización continúe. ¿Seguro que desea salir?"},
    {kIdsUpdateNotNeeded,
     "¡Está utilizando la versión más reciente de la aplicación!\r\n\r\nEn este momento no es "
     "necesaria ninguna actualización.\r\nSi tiene alguna pregunta, póngase en contacto con "
     "nuestro servicio de asistencia."},
    {kIdsInstallComplete,
     "Todos los archivos de la actualización ya están en su sistema.\r\n\r\nEl último paso de la "
     "actualización requiere cerrar la aplicación principal. Cierre la aplicación principal y haga "
     "clic en 'Finalizar' para continuar."},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "Obteniendo archivos"},
    {kIdsDownloadSubtitle, "Descargando y procesando los archivos de la actualización."},
    {kIdsDownloadingFile, "Descargando archivo"},
    {kIdsLicenseTitle, "Contrato de licencia"},
    {kIdsLicenseSubtitle, "Lea las condiciones de uso antes de continuar con la actualización."},
    {kIdsReadTerms, "Debe leer los términos y condiciones antes de continuar:"},
    {kIdsAcceptTerms, "¡SÍ, acepto los términos y condiciones de este contrato de licencia!"},
    {kIdsDeclineTerms, "NO - No acepto los términos de este contrato de licencia."},
    {kIdsVisitCompany, "Visite %CompanyName% en línea"},
    {kIdsChecking,
     "Buscando actualizaciones...\r\n\r\nEspere mientras nos conectamos con el servidor de "
     "actualizaciones. Solo tardará unos segundos."},
    {kIdsUpdating, "Espere, por favor...\r\nActualizando los archivos de la aplicación..."},
    {kIdsScheduleIntro,
     "Esta aplicación puede buscar actualizaciones automáticamente de forma periódica. Establezca "
     "la frecuencia de búsqueda de actualizaciones:"},
    {kIdsScheduleChoices, "Diariamente,Semanalmente,Mensualmente,¡Nunca!"},
    {kIdsUpdateAvailableBalloon, "¡Hay una actualización de %ApplicationName% disponible!"},
};

}  // namespace

// Never gives an empty span, because the table has a fixed 24 rows, so a caller needs no special
// case for a language without texts once it has picked this function.
std::span<const StringEntry> SpanishStrings() {
  // As the conversion happens at the return, the signature does not mention the number of rows,
  // and the table can grow without a change to the function's declaration.
  return kSpanish;
}

}  // namespace session
