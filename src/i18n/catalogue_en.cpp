// The built-in English catalogue: the source of every key the interface looks up.
#include "i18n/catalogue_en.h"

namespace i18n {

const std::vector<std::pair<const char*, const char*>>& english_catalogue() {
    static const std::vector<std::pair<const char*, const char*>> table = {
        // Credits and wallet
        {"credits_suffix", "credits"},
        {"credits_short", "cr"},
        {"credits_loading", "Checking credits…"},
        {"credits_loading_ov", "Credits…"},
        {"credits_tip", "Your credit balance — click Buy Credits to top up"},
        {"buy_credits", "Buy credits"},
        {"out_of_credits_title", "Out of credits"},
        {"out_of_credits_msg", "You're out of credits — Buy Credits to continue."},
        {"buy_opened_title", "Buy credits"},
        {"buy_opened_msg",
         "Opened the credit store in your browser.\n"
         "\n"
         "Pay by card or crypto (BTC) — no account or password needed. Your credits appear here within a minute of "
         "paying.\n"
         "\n"
         "Your wallet id (back this up to keep credits if you reinstall or switch PC):\n"
         "\n"
         "{uid}"},
        {"wallet_tip", "Your wallet — back it up or restore credits on another PC"},
        {"wallet_title", "Your wallet"},
        {"wallet_your_id", "Your wallet id — back this up!"},
        {"wallet_copy", "Copy"},
        {"wallet_copied", "Copied ✓"},
        {"wallet_explain",
         "Your credits live on this wallet id, not on this PC. Save it somewhere safe. Reinstalling or moving to "
         "another computer? Paste your saved id below to bring your credits with you."},
        {"wallet_restore_lbl", "Restore a wallet from another PC"},
        {"wallet_restore_ph", "paste your wallet id (u_…)"},
        {"wallet_activate", "Restore this wallet"},
        {"wallet_bad_format",
         "That doesn't look like a wallet id — it should be u_ followed by 16 letters and numbers."},
        {"wallet_same", "That's already the wallet on this PC."},
        {"wallet_confirm_title", "Switch this PC's wallet?"},
        {"wallet_confirm_msg",
         "This PC will use wallet:\n"
         "\n"
         "{new}\n"
         "\n"
         "Your current wallet stays safe under its own id ({old}) — you can switch back anytime by entering it. "
         "Continue?"},
        {"wallet_switched", "Wallet restored — checking its balance…"},
        {"wallet_save_failed",
         "Couldn't save — the config file is busy (cloud sync/antivirus?). Try again in a moment."},
        {"wallet_close", "Close"},

        // Main window header, player box and picker
        {"ingame_mode", "In-game mode"},
        {"ingame_mode_tip", "Shrink to a floating overlay you keep on top of FM for fast burst-generation"},
        {"language", "Language"},
        {"player_box", "Current player"},
        {"read_player", "Read player"},
        {"read_player_tip",
         "Auto-detect the on-screen player (works with no custom skin; uses the advanced bridge if installed)"},
        {"pick_player", "Pick…"},
        {"pick_player_tip", "Choose the player from the full loaded list (always works, even with a custom skin)"},
        {"detecting_player", "Detecting on-screen player…"},
        {"no_player", "No player loaded"},
        {"open_profile_hint", "Read Player to auto-detect, or Pick to choose from the list"},
        {"uid_line", "UID {uid} · {kind} · from memory"},
        {"kind_regen", "regen"},
        {"kind_premade", "premade"},
        {"reading_player", "Reading player…"},
        {"reading_player_wallet", "Reading player + wallet…"},
        {"loading_players", "Loading players…"},
        {"no_players_loaded", "No players loaded — open a career in FM26"},
        {"no_player_hint", "Open a player in FM26, then Read player — or Pick from the list"},
        {"no_player_title", "No player"},
        {"no_player_msg", "Open a player in FM and click Read Player."},
        {"reading_from_memory", "Reading player from memory…"},

        // Customisation form and favourites
        {"customize", "Customize"},
        {"advanced_overrides", "Advanced overrides"},
        {"fav_tip", "Star it to remember this choice — it'll be pre-set next time you open the app"},
        {"fav_saved", "★ Saved as your default for next launch"},
        {"fav_cleared", "☆ Default cleared"},
        {"f_model", "Model"},
        {"f_expression", "Expression"},
        {"f_backdrop", "Backdrop"},
        {"f_art", "Art style"},
        {"f_shirt", "Shirt"},
        {"f_custom_shirt", "Custom shirt"},
        {"f_custom_shirt_ph", "e.g. red and white striped kit"},
        {"f_club_colours", "Club colours (override)"},
        {"f_club_colours_ph", "auto from game; e.g. gold, black"},
        {"f_hair", "Hair override"},
        {"f_hair_ph", "e.g. long flowing hair"},
        {"f_skin", "Skin tone override"},
        {"f_skin_ph", "fair / olive / dark"},
        {"f_facial", "Facial hair"},
        {"f_extras", "Extras / notes"},
        {"f_extras_ph", "e.g. scar over left eye, sun-tanned"},

        // Prompt review
        {"confirm_off_tip", "Prompt review is off — faces generate instantly. Click to review every prompt."},
        {"confirm_on_tip", "Prompt review is ON — you confirm each prompt. Click to turn off."},
        {"confirm_off_msg", "Prompt review off — faces generate instantly."},
        {"confirm_on_msg", "Prompt review on — you'll confirm each prompt before it's sent."},
        {"review_prompt_title", "Review prompt before sending"},
        {"review_prompt_head", "Review the prompt"},
        {"review_prompt_intro",
         "This is exactly what will be sent to the image model. Edit any field, or clear one to drop it."},
        {"confirm_generate", "Generate"},

        // Option labels
        {"hs_polished", "Polished"},
        {"hs_natural", "Natural"},
        {"hs_messy", "Messy"},
        {"vr_off", "Off"},
        {"vr_subtle", "Subtle"},
        {"vr_varied", "Varied"},
        {"vr_wild", "Wild"},
        {"opt_default", "(default)"},
        {"shirt_club", "Club colours"},
        {"shirt_black_tee", "Black t-shirt"},
        {"shirt_white_tee", "White t-shirt"},
        {"shirt_custom", "Custom…"},
        {"md_mini", "Mini"},
        {"md_standard", "Standard"},
        {"md_premium", "Premium"},
        {"ex_neutral", "Neutral"},
        {"ex_serious", "Serious"},
        {"ex_smile", "Subtle smile"},
        {"ex_smiling", "Warm smile"},
        {"ex_confident", "Confident"},
        {"ex_intense", "Intense"},
        {"ex_friendly", "Friendly"},
        {"ex_cocky", "Cocky smirk"},
        {"ex_menacing", "Menacing stare"},
        {"ex_steely", "Steely / assassin"},
        {"ex_gameface", "Game-face"},
        {"ex_brooding", "Brooding"},
        {"ex_proud", "Proud (chin up)"},
        {"bd_grey", "Grey"},
        {"bd_black", "Black"},
        {"bd_white", "White"},
        {"bd_club", "Club colours"},
        {"bd_gradient", "Gradient"},
        {"bd_stadium_night", "Stadium (night)"},
        {"bd_changing", "Changing room"},
        {"bd_pitch", "Pitch (blurred green)"},
        {"bd_gym", "Gym / training"},
        {"ar_studio", "Studio"},
        {"ar_kesmar", "Kesmar"},
        {"ar_truvik", "Truvik"},
        {"ar_dorschak", "Ilvana Dorschak"},
        {"ar_hestrom", "Ruvel Hestrom"},
        {"ar_cinematic", "Cinematic"},
        {"ar_natural", "Natural"},
        {"ar_vintage", "Vintage"},
        {"ar_panini", "Panini '94"},
        {"fh_clean", "Clean shaven"},
        {"fh_light", "Light stubble"},
        {"fh_heavy", "Heavy stubble"},
        {"fh_short_beard", "Short beard"},
        {"fh_full_beard", "Full beard"},
        {"fh_goatee", "Goatee"},
        {"fh_moustache", "Moustache"},
        {"sh_club", "Club colours"},
        {"sh_black", "Black t-shirt"},
        {"sh_white", "White t-shirt"},
        {"sh_custom", "Custom…"},

        // Generation, install, swap and clean start
        {"generate", "Generate"},
        {"reroll", "Re-roll"},
        {"install", "Install into game"},
        {"open_folder", "Open saved-faces folder"},
        {"swap", "Swap installed portrait…"},
        {"swap_tip", "Browse every portrait you've generated per player and re-install a different one"},
        {"reload_faces", "🔄 Reload faces"},
        {"reload_tip", "FM26 has no live reload — new faces appear after you restart FM26"},
        {"clean_start_btn", "Clean start — remove all generated faces…"},
        {"no_face_yet",
         "Your generated face will appear here\n"
         "\n"
         "① Read a player\n"
         "② Customize the look\n"
         "③ Generate\n"
         "④ Install into game"},
        {"install_hint", "Generate a face first"},
        {"generate_step", "Generate"},
        {"cancelled_nothing_sent", "Cancelled — nothing sent."},
        {"generating_spends", "Generating… (spends credits)"},
        {"generated_saved", "Generated · saved to your faces folder. Review, then Install."},
        {"generated_ok", "Generated. Review, then Install."},
        {"error_prefix", "Error: {msg}"},
        {"gen_failed_title", "Generation failed"},
        {"installed_title", "Installed"},
        {"installed_reload_q", "Installed as {token}.{restart}\n\nRestart FM26 now to see it?"},
        {"restart_note", "\n\n(FM26 indexes new faces only on restart.)"},
        {"installed_reloaded", "Installed {token} · restart FM26 to see it."},
        {"installed_press_r", "Installed {token} · restart FM26 to see the new face."},
        {"install_failed_title", "Install failed"},
        {"reloaded_ok", "Faces reloaded ✓"},
        {"reload_no_fm", "FM26 shows new faces after you restart the game."},
        {"cancel", "Cancel"},
        {"swap_title", "Swap installed portraits"},
        {"swap_players_hdr", "Players you've generated:"},
        {"swap_none", "No generated faces found yet.\nGenerate some, then come back."},
        {"swap_use", "✓ Use this"},
        {"swap_search", "Search players…"},
        {"swap_sort_lbl", "Sort:"},
        {"swap_sort_first", "First name"},
        {"swap_sort_last", "Last name"},
        {"swap_sort_date", "Newest first"},
        {"swap_no_match", "No players match your search."},
        {"swapped_title", "Swapped"},
        {"swapped_reload_q", "Installed as {token}.\n\nRestart FM26 to see the swapped face."},
        {"swap_failed_title", "Swap failed"},
        {"clean_title", "Clean start"},
        {"clean_nothing", "No AI-generated faces are installed — nothing to remove."},
        {"clean_confirm_title", "Clean start — remove ALL generated faces?"},
        {"clean_confirm_msg",
         "This permanently removes all {n} AI-generated faces from your game:\n"
         "\n"
         "  •  deletes their entries from the loaded pack's config\n"
         "  •  deletes the r-*.png image files from the pack folder\n"
         "\n"
         "Real-player (QV83) faces are NOT touched. Your Documents backup folder is KEPT, so any face can be "
         "re-installed later from Swap.\n"
         "\n"
         "The config is backed up first. This cannot be undone inside the game.\n"
         "\n"
         "Are you sure you want to continue?"},
        {"clean_cancelled", "Clean start cancelled."},
        {"clean_type_title", "Final confirmation"},
        {"clean_type_msg", "To remove {n} generated faces, type  PURGE  and press OK:"},
        {"clean_cancelled_confirm", "Clean start cancelled (confirmation not entered)."},
        {"clean_done_title", "Clean start complete"},
        {"clean_done_msg",
         "Removed {removed} config entries and deleted {deleted} image files.\n"
         "\n"
         "Config backup saved to:\n"
         "{backup}\n"
         "\n"
         "Restart FM26 for the change to take effect."},
        {"clean_done_status", "Clean start: purged {removed} generated faces."},
        {"clean_failed_title", "Clean start failed"},
        {"yes", "Yes"},
        {"no", "No"},

        // Setup wizard
        {"ob_win_title", "Set up KOVRAL"},
        {"ob_welcome_title", "Welcome — let's put a real face on your first player."},
        {"ob_welcome_body",
         "This takes about two minutes:\n"
         "1.  We find your Football Manager.\n"
         "2.  You pick any player.\n"
         "3.  His new face appears in your game."},
        {"ob_gift", "A gift to start: 20 credits — your first 3 faces are free."},
        {"ob_lets_go", "Let's go"},
        {"ob_skip", "Skip setup"},
        {"ob_back", "Back"},
        {"ob_continue", "Continue"},
        {"ob_finding", "Looking for your Football Manager…"},
        {"ob_found_title", "Found your Football Manager ✓"},
        {"ob_found_pack", "Your existing face pack was found too — new faces will join it."},
        {"ob_found_new", "We'll create a faces folder for you (Football Manager needs one restart to notice it)."},
        {"ob_wrong_folder", "That's not the right one"},
        {"ob_notfound_title", "We couldn't find your game folder yet — that's okay."},
        {"ob_notfound_body", "This usually means one of two things:"},
        {"ob_notfound_installed", "Football Manager is installed — let me point to the folder"},
        {"ob_notfound_notlaunched", "I haven't started Football Manager on this PC yet"},
        {"ob_launch_title", "Start Football Manager once, then come back."},
        {"ob_launch_body",
         "The game creates its folders the first time it runs.\n"
         "\n"
         "1.  Open Football Manager 26.\n"
         "2.  Reach the main menu (you don't need to load a save).\n"
         "3.  Come back here — we'll take another look."},
        {"ob_look_again", "Look again"},
        {"ob_pick_title", "Point us to your Football Manager folder"},
        {"ob_pick_hint",
         "Open Documents, then:  Sports Interactive → Football Manager 26.\n"
         "Pick the Football Manager 26 folder itself — we handle everything inside it."},
        {"ob_pick_btn", "Browse…"},
        {"verify_ok", "That's it ✓"},
        {"verify_ok_pack", "Found your face pack ✓"},
        {"verify_install_dir",
         "That's where the game is installed, not where it loads faces from. Your pictures go in your Documents "
         "folder, under Sports Interactive → Football Manager 26."},
        {"verify_missing", "That folder doesn't exist — try again."},
        {"verify_unknown",
         "This doesn't look like a Football Manager folder. Look for Documents → Sports Interactive → Football "
         "Manager 26."},
        {"verify_bad_path", "Couldn't read that folder — try another."},
        {"ob_first_title", "You're set. Let's make your first face."},
        {"ob_first_body",
         "1.  In Football Manager 26, open any player's profile page.\n"
         "2.  Come back here and click Read Player, then Generate.\n"
         "3.  Install it — then RESTART FM26 to see the new face (FM26 has no live Reload Skin)."},
        {"ob_pref_note", "These are FM26's own settings — FM26 reads them only when it starts."},
        {"ob_toggles_title", "FM26 picture settings — all three must be ON"},
        {"ob_toggles_help",
         "Without these, FM26 won't show your new faces and the app can't read the player on screen."},
        {"ob_recheck", "Re-check"},
        {"ob_autoenable", "Enable all for me"},
        {"ob_autoenable_hint",
         "Tip: close FM26 first, click Enable, then reopen FM26 — the app writes the settings, but FM26 only reads "
         "them at launch."},
        {"ob_autoenable_done", "Wrote the settings. Now fully close FM26 and reopen it, then Re-check."},
        {"ob_autoenable_fail", "Couldn't write — set them in FM26 → Preferences instead."},
        {"ob_toggles_ok", "All set — faces will show and the app can read your on-screen player."},
        {"ob_toggles_fix", "Turn the items above ON in FM26 → Preferences, then Re-check."},
        {"ob_toggles_none", "FM26 not detected yet — start FM26, then Re-check."},
        {"ob_finish", "Got it"},
        {"ob_done_title", "All set"},
        {"ob_done_body",
         "Open a player in Football Manager and make your first face.\n"
         "You can re-open this setup any time from the app."},
        {"ob_done_btn", "Start using KOVRAL"},
        {"ob_setup_btn", "Setup"},
        {"ob_setup_tip", "Re-run setup / change your Football Manager folder"},

        // Start-up
        {"already_running", "KOVRAL 26 is already running."},

        // Overlay
        {"ov_generate", "Generate"},
        {"ov_clear_list", "Clear list"},
        {"ov_clear_tip", "Remove finished players from the list (ready for the next team)"},
        {"ov_presets_tip", "Style presets — background, art style, shirt & more"},
        {"ov_presets", "Style presets"},
        {"ov_presets_sub", "Applied to every face you generate here"},
        {"ov_reset", "Reset"},
        {"ov_done", "Done"},
        {"ov_scan_team", "Scan team roster"},
        {"ov_viewing", "▶ {name}"},
        {"ov_open_player", "Pick a player to generate…"},
        {"ov_open_first", "Open a player in FM26 first — or Pick one from the list."},
        {"ov_pick_player", "Pick"},
        {"ov_pick_tip", "Choose from the full player list (always works, even with a custom skin)"},
        {"ov_detect", "Read player"},
        {"ov_detect_tip", "Auto-detect the on-screen player (no custom skin, or advanced bridge)"},
        {"ov_detecting", "Reading…"},
        {"ov_detect_fail", "Couldn't auto-detect — use Pick (custom skin blocks OCR)."},
        {"ov_pick_first", "Pick or Detect a player first."},
        {"ov_loading_players", "Loading…"},
        {"ov_no_players", "No players loaded — open a career in FM26"},
        {"ov_already_queued", "{name} is already in the queue."},
        {"ov_out_credits", "Out of credits — a {tier} face costs {cost}cr."},
        {"ov_scanning", "Scanning roster…"},
        {"ov_scan_prefix", "Scan: {err}"},
        {"ov_all_have", "{club}: all {n} players already have faces ✓"},
        {"ov_need_faces", "{club}: {need} need faces · {have} already have them"},
        {"ov_gen_n", "⚡ Generate {n} — {club}"},
        {"ov_queued_afford", "Queued {n} (all you can afford) · {short} need more credits."},
        {"ov_queued", "Queued {n} players — generating…"},
        {"ov_buy", "💳 Buy credits"},
        {"ov_reload", "🔄 How to show faces"},
        {"ov_reloaded", "Restart FM26 and your new faces will show."},
        {"ov_reload_no_fm", "FM26 shows new faces after you restart the game."},
        {"ov_balance_retry", "Couldn't check your balance — try again."},
        {"ov_reading", "reading…"},
        {"ov_queued_state", "queued…"},
        {"ov_cooking", "cooking…"},
        {"ov_installed", "✓ installed"},
        {"ov_failed", "✗ failed"},
        {"ov_skipped", "— skipped"},
        {"ov_queue_empty", "Queue empty."},
        {"ov_footer_cooking", "cooking"},
        {"ov_footer_done", "done"},
        {"ov_footer_skipped", "skipped"},
        {"ov_footer_failed", "failed"},
        {"ov_footer_inflight", "in flight"},
        {"ov_done_reload", "✓ Queue done — hit 🔄 Reload faces in FM below."},
        {"ov_done_skipped",
         "✓ Installed {done}, skipped {sk} (out of credits). Hit 🔄 Reload faces in FM. Buy credits for the rest."},
        {"ov_all_skipped", "Out of credits — nothing generated. Buy credits."},
        {"ov_back_full", "Back to full app"},
        {"ov_close", "Close overlay"},
        // Game settings that could not be written, the game window off screen, the memory refused
        {"prefs_err_running",
         "Football Manager 26 is running (its Wine prefix {prefix} is in use): close the game — and let Steam finish "
         "it — then try again. Settings written now would be lost when it quits."},
        {"prefs_err_no_key",
         "Football Manager 26 has saved no settings in {file} yet: start the game once, reach the main menu, quit it, "
         "then try again."},
        {"prefs_err_unreadable", "Couldn't read the game's settings file {file}."},
        {"prefs_err_cut_off",
         "The game's settings file {file} ends in the middle of a value, so nothing was added to it. Start and quit "
         "Football Manager 26 once, then try again."},
        {"prefs_err_write", "Couldn't save the game's settings file {file} — is the disk full or read-only?"},
        {"window_off_screen",
         "Bring the game window back on screen — it is minimised or on another desktop — then Read Player again."},
        {"ob_memory_blocked", "This system doesn't let KOVRAL read Football Manager's memory yet. {reason}"},
        {"ob_pick_hint_prefix",
         "Your game runs in the Wine prefix {prefix}. Open {documents}, then Sports Interactive → Football Manager "
         "26."},
        {"ov_row_queued", "queued…"},
        {"ov_stop", "■ Stop"},
        {"ov_stop_tip",
         "Stop the burst: faces not sent yet are skipped; faces already at the service are paid for and still "
         "installed"},
        {"ov_stopping", "Stopping — {n} faces already on their way will still be installed."},
        {"ov_stopped", "■ Stopped — installed {done}, skipped {sk}."},
        {"quit_busy_title", "Faces still being made"},
        {"quit_busy_msg",
         "{n} faces are still being made — wait for them to be installed, or quit anyway? Faces that have arrived stay "
         "in your faces folder."},
        {"quit_wait", "Wait"},
        {"quit_anyway", "Quit anyway"},
        {"quit_waiting", "Waiting for {n} faces to finish…"},
    };
    return table;
}

}  // namespace i18n
