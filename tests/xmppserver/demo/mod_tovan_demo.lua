-- The demo's sample posters answer: a member's first chat message to a poster who is not online
-- gets a short reply from that poster a moment later, so a newcomer sees a conversation. Later
-- messages to the same poster go unanswered, like a busy poster; a poster who logs in with a real
-- client answers for himself. Posters also accept a member's contact request at once and show as
-- online (resource "desk") to the members who have them as contacts.
--
-- Options: tovan_demo_posters, a Lua pattern for the user names that answer (default
-- "^poster%d+$"); tovan_demo_reply_delay, seconds before the reply (default 1).

local st = require "util.stanza";
local jid = require "util.jid";

local poster_pattern = module:get_option_string("tovan_demo_posters", "^poster%d+$");
local reply_delay = module:get_option_number("tovan_demo_reply_delay", 1);

local replies = {
	"您好，信息还有效，货在仓库，随时可以看货。请问您要多少方？（演示自动回复）",
	"在的，车还没走，价格可以商量，方便的话留个电话。（演示自动回复）",
	"您好，这条还没成交，明天上午可以装车，您从哪里发？（演示自动回复）",
};

local answered = {}; -- "member|poster" -> true once answered

local function reply_text(poster)
	local number = tonumber(poster:match("%d+")) or 0;
	return replies[number % #replies + 1];
end

-- The poster (bare address) a presence or message is for, when he is a demo poster who is not
-- online himself.
local function idle_poster(to)
	local poster, host = jid.split(to);
	if not poster or host ~= module.host or not poster:match(poster_pattern) then return nil; end
	local poster_jid = jid.bare(to);
	local sessions = prosody.bare_sessions[poster_jid];
	if sessions and next(sessions.sessions or {}) then return nil; end
	return poster_jid;
end

local function on_message(event)
	local stanza = event.stanza;
	local kind = stanza.attr.type or "normal";
	if kind ~= "chat" and kind ~= "normal" then return; end
	local body = stanza:get_child_text("body");
	if not body or body == "" then return; end

	local poster_jid = idle_poster(stanza.attr.to); -- nil: not a poster, or he answers himself
	if not poster_jid then return; end

	local member = stanza.attr.from;
	if not member then return true; end
	local key = jid.bare(member) .. "|" .. poster_jid;
	if not answered[key] then
		answered[key] = true;
		module:log("info", "%s answers %s", poster_jid, jid.bare(member));
		module:add_timer(reply_delay, function()
			local reply = st.message({ from = poster_jid, to = member, type = "chat",
				id = "tovan-demo-" .. tostring(os.time()) });
			reply:tag("body"):text(reply_text(jid.split(poster_jid))):up();
			prosody.core_post_stanza(prosody.hosts[module.host], reply);
		end);
	end
	return true; -- delivered to the poster's (demo) desk: no error back to the sender
end

local function on_presence(event)
	local stanza = event.stanza;
	local kind = stanza.attr.type;
	if kind ~= "subscribe" and kind ~= "probe" then return; end
	local poster_jid = idle_poster(stanza.attr.to);
	local member = stanza.attr.from;
	if not poster_jid or not member then return; end
	local host = prosody.hosts[module.host];
	if kind == "subscribe" then
		prosody.core_post_stanza(host, st.presence({ from = poster_jid, to = jid.bare(member),
			type = "subscribed" }));
	end
	prosody.core_post_stanza(host, st.presence({ from = poster_jid .. "/desk", to = member }));
	return true;
end

module:hook("presence/bare", on_presence, 10);
module:hook("message/bare", on_message, 10);
module:hook("message/full", on_message, 10);
