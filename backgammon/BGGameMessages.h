#pragma once

// Where the rules' game messages go. The game object sends table messages with its own nick as
// data and writes the sent-event line of its debug log (all codes but MSG_MYBUTTONS), hands
// messages to the bot client it plays against, and feeds its own player receiver.
class BGGameMessages
{
public:
    virtual ~BGGameMessages() = default;

    // One message to everyone at the table.
    virtual void Do_SendGameMsg(int code, int value) = 0;
    // A message given to the local bot client, as if the bot had received it.
    virtual void BotGameMsg(int code, int value) = 0;
    // A message handed to the own player receiver as if it had arrived from fromUser.
    virtual void Do_Receive_Player(int fromUser, int code, int value) = 0;
};
